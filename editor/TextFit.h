#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillaro
{
// Chooses a label's font so that the widest text it can show is drawn whole inside the
// label's text area: the nominal font where that fits, otherwise a smaller or narrower
// one, but never below what stays readable. Called when the layout changes, not when
// the text does, so a box keeps one font while its value moves.
class TextFit
{
public:
    // Height (ascent plus descent) under which the default typefaces' digits lose their
    // shapes on a 1x screen: at 9 px the x-height is about 4 px, the last size at
    // which 3, 5, 6, 8 and 9 still read apart. JUCE itself goes down to 8 px only as a
    // last resort when it wraps a label's text.
    static constexpr float floorHeight = 9.0f;

    // JUCE's own default for how far a label may squeeze a line before cutting it; any
    // narrower and the letters of the bold readout run into each other.
    static constexpr float leastHorizontalScale = 0.7f;

    // For a label whose texts stay on one line: the largest height, up to the nominal
    // one, at which the widest text needs no more squeezing than leastHorizontalScale.
    // The label squeezes each text only as far as that text needs.
    static void singleLine (juce::Label& label, const juce::Font& nominal, const juce::String& widest);

    // For a text made of two parts: as singleLine, or, where that allows a larger font,
    // without squeezing and with a text that is too wide for one line broken onto two,
    // between its parts; firstPart and secondPart are the widest of each.
    static void singleLineOrTwoParts (juce::Label& label, const juce::Font& nominal, const juce::String& widest,
                                      const juce::String& firstPart, const juce::String& secondPart);

    // For a text with its own line breaks, which JUCE lays out neither squeezed nor
    // shrunk: the font itself carries the reduced height and the horizontal scale.
    static void ownLines (juce::Label& label, const juce::Font& nominal, const juce::StringArray& widestLines);
};
} // namespace quillaro
