/*
 * The constructor measures the ten digits to find the widest, add() reduces each text to a shape
 * written with that digit, and get() measures the distinct shapes afresh on each call.
 */
#include "editor/WidestText.h"

namespace quillaro
{
WidestText::WidestText (const juce::Font& f) : font (f)
{
    auto widestAdvance = 0.0f;

    for (char digit = '0'; digit <= '9'; ++digit)
    {
        const auto advance = juce::GlyphArrangement::getStringWidth (font, juce::String::charToString (digit));

        if (advance > widestAdvance)
        {
            widestAdvance = advance;
            widestDigit = digit;
        }
    }
}

void WidestText::add (const juce::String& text)
{
    auto shape = text.toStdString();

    for (auto& byte : shape)
        if (byte >= '0' && byte <= '9')
            byte = widestDigit;

    // The set drops repeats: with 0 as the widest digit, "3.2 m" and "4.7 m" both become "0.0 m".
    shapes.insert (std::move (shape));
}

juce::String WidestText::get() const
{
    juce::String widest;
    // Starting below zero lets even a text of zero width win.
    auto widestWidth = -1.0f;

    for (const auto& shape : shapes)
    {
        const auto text = juce::String::fromUTF8 (shape.c_str());
        const auto width = juce::GlyphArrangement::getStringWidth (font, text);

        if (width > widestWidth)
        {
            widestWidth = width;
            widest = text;
        }
    }

    return widest;
}
} // namespace quillaro
