#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillaro
{
// The window's look: the framework's own, with every text in DejaVu Sans, which the
// plug-in carries in its binary. The window then looks and lays out the same whatever
// fonts a system has installed, and in every host.
//
// Shared by every open window (juce::SharedResourcePointer): while one exists it is the
// module's default look too, so that text the framework draws with a font of its own
// choosing (a toggle's caption, a menu's items) is in the carried typeface as well.
class QuillaroLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuillaroLookAndFeel();
    ~QuillaroLookAndFeel() override;

    // A font of the carried typeface at height pixels.
    juce::Font font (float height, bool bold) const;

    // The carried typeface, plain or bold.
    juce::Typeface::Ptr typeface (bool bold) const { return bold ? boldFace : regularFace; }

    // The carried typeface for the default sans-serif font, in its weight; any other
    // font as the framework finds it.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::Typeface::Ptr regularFace, boldFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaroLookAndFeel)
};
} // namespace quillaro
