#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// The texts the editor shows for knob values and in the distance readout.
// Numbers are formatted in the classic "C" locale whatever the host has set.

// Two digits after the point; every negative value keeps its "-", even "-0.00".
juce::String twoDecimalText (double value);

// value × 100 rounded to an integer, halves away from zero ("13" for 0.125).
juce::String wholePercentText (double value);

// Move: "Target 5.00 m (+4.00 m)", or "Target 3.00 m" when source and target agree.
juce::String moveTargetText (double value, float sourceMetres);

// Bipolar knobs: the word names the direction, the number is the magnitude.
juce::String bipolarPercentText (double value, const juce::String& positiveWord, const juce::String& negativeWord);
juce::String focusText (double value);
juce::String airText (double value);
juce::String roomText (double value);
juce::String detailText (double value);
juce::String transientText (double value);
juce::String densityText (double value);

// Room Character: "2.50 (Roomy)", "-1.25 (Dry)", "0.00 (Neutral)".
juce::String characterText (double value);

// DeReverb: a plain percentage, "0%" at rest.
juce::String deReverbText (double value);

// A heard distance as precise as the estimate is worth: "0.45", "3.2", "12".
juce::String heardMetresText (float metres);

// The Listen button's texts.
juce::String listenIdleText();
juce::String listeningText();
juce::String listenOfferText (float metres); // "Use 3.2 m"
juce::String listenCannotTellText();

// The two readout lines, joined by "\n". Once the target passes the space's reach (infinite
// where it has no walls) the source stands at the far wall, and the second line says so and
// how far that is, "[At far wall 4.0 m]", where it otherwise gives Move's range.
juce::String readoutText (float sourceMetres, float targetMetres, float deltaMetres, float reachMetres);
} // namespace quillaro
