/*
 * Loads both carried faces when the object is built and installs it as the module's default look
 * until it is destroyed. Text then reaches those faces by two routes: font() builds directly on
 * one, while getTypefaceForFont() answers for fonts that name only the default sans-serif. The
 * typeface cache is emptied at both ends of that lifetime.
 */
#include "editor/QuillaroLookAndFeel.h"

#include "QuillaroFonts.h"

namespace quillaro
{
QuillaroLookAndFeel::QuillaroLookAndFeel()
    : regularFace (juce::Typeface::createSystemTypefaceFor (QuillaroFonts::DejaVuSans_ttf, QuillaroFonts::DejaVuSans_ttfSize)),
      boldFace (juce::Typeface::createSystemTypefaceFor (QuillaroFonts::DejaVuSansBold_ttf,
                                                         QuillaroFonts::DejaVuSansBold_ttfSize))
{
    jassert (regularFace != nullptr && boldFace != nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    // Fonts the framework resolved before now would keep the system's typeface.
    juce::Typeface::clearTypefaceCache();
}

QuillaroLookAndFeel::~QuillaroLookAndFeel()
{
    // Resets the default only while it is still this object, so a look set later stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

juce::Font QuillaroLookAndFeel::font (float height, bool bold) const
{
    return juce::Font (juce::FontOptions (typeface (bold)).withHeight (height));
}

juce::Typeface::Ptr QuillaroLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return typeface (f.isBold());
    return LookAndFeel_V4::getTypefaceForFont (f);
}
} // namespace quillaro
