#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>
#include <string>

namespace quillaro
{
// Collects the texts that one display can show and finds the widest of them in a font.
//
// Texts that differ only in their digits are measured once, with every digit written as
// the font's widest digit. Where the digits share one advance, as in the usual interface
// typefaces, that is the width of each such text; elsewhere it bounds them from above.
// So a whole range of values costs a handful of measurements.
class WidestText
{
public:
    explicit WidestText (const juce::Font& font);

    void add (const juce::String& text);

    // The widest of the texts added, its digits written as the widest digit; empty
    // when nothing was added.
    juce::String get() const;

private:
    juce::Font font;
    char widestDigit = '0';
    std::set<std::string> shapes; // UTF-8, where a digit is always one byte
};
} // namespace quillaro
