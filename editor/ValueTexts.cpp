#include "editor/ValueTexts.h"

#include "dsp/Clamp.h"

#include <charconv>
#include <cmath>

namespace quillaro
{
namespace
{
// With decimals digits after the point, as printf's "%.*f" in the "C" locale; to_chars
// never reads a locale, and is quick enough for the editor to measure every value.
juce::String fixedText (double value, int decimals)
{
    char text[330]; // room for the largest double's 309 digits before the point
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals).ptr;
    return juce::String (text, static_cast<size_t> (end - text));
}
} // namespace

juce::String twoDecimalText (double value)
{
    // The magnitude is printed and the sign added by hand, so -0.003 reads "-0.00"
    // while a zero that merely carries a sign bit reads "0.00".
    return juce::String (value < 0.0 ? "-" : "") + fixedText (std::abs (value), 2);
}

// Rounds to the nearest whole percent, halves away from zero: 0.125 gives 13.
juce::String wholePercentText (double value) { return juce::String (static_cast<juce::int64> (std::llround (value * 100.0))); }

juce::String moveTargetText (double value, float sourceMetres)
{
    const auto target = clamp (static_cast<float> (value), 0.0f, 20.0f);
    const auto delta = target - sourceMetres;
    auto text = "Target " + twoDecimalText (target) + " m";

    // A smaller difference would print as 0.00, so the bracket is left out.
    if (std::abs (delta) < 0.005f)
        return text;

    // Only the plus is added here, as twoDecimalText supplies the minus: 5 with the source at 3.2
    // gives "Target 5.00 m (+1.80 m)".
    return text + " (" + (delta >= 0.0f ? "+" : "") + twoDecimalText (delta) + " m)";
}

juce::String bipolarPercentText (double value, const juce::String& positiveWord, const juce::String& negativeWord)
{
    if (std::abs (value) < 0.01)
        return "Neutral";

    // The word already carries the direction, so the magnitude alone is printed: -0.25 in roomText
    // gives "ER -25%".
    return (value > 0.0 ? positiveWord : negativeWord) + wholePercentText (std::abs (value)) + "%";
}

juce::String focusText (double value) { return bipolarPercentText (value, "Direct +", "Diffuse +"); }
juce::String airText (double value) { return bipolarPercentText (value, "Absorb +", "Open +"); }
juce::String roomText (double value) { return bipolarPercentText (value, "ER +", "ER -"); }
juce::String detailText (double value) { return bipolarPercentText (value, "Detail +", "Smooth +"); }
juce::String transientText (double value) { return bipolarPercentText (value, "Blur +", "Sharp +"); }
juce::String densityText (double value) { return bipolarPercentText (value, "Dense +", "Tight +"); }

juce::String characterText (double value)
{
    if (std::abs (value) < 0.01)
        return "0.00 (Neutral)";

    return twoDecimalText (value) + (value > 0.0 ? " (Roomy)" : " (Dry)");
}

juce::String deReverbText (double value) { return wholePercentText (value) + "%"; }

juce::String readoutText (float sourceMetres, float targetMetres, float deltaMetres, float reachMetres)
{
    // The far wall to a tenth of a metre, as the range gives its ends: the source only comes
    // to rest just before it. In the readout's font the note is narrower than the range's,
    // so the widest line, and with it the font, stay as they were without it.
    const auto notePart = targetMetres > reachMetres ? "   [At far wall " + fixedText (reachMetres, 1) + " m]"
                                                     : juce::String ("   [Range 0.0 to 20 m]");
    const auto line1 = "Source " + twoDecimalText (sourceMetres) + " m -> Target " + twoDecimalText (targetMetres) + " m";

    // Stricter than the Move knob's own test, so a tiny real difference still shows its sign.
    const auto line2 = std::abs (deltaMetres) <= 0.0005f
        ? "Delta 0.00 m" + notePart
        : "Delta " + juce::String (deltaMetres >= 0.0f ? "+" : "") + twoDecimalText (deltaMetres) + " m" + notePart;

    return line1 + "\n" + line2;
}

juce::String heardMetresText (float metres) { return fixedText (metres, metres < 1.0f ? 2 : (metres < 10.0f ? 1 : 0)); }

juce::String listenIdleText() { return "Listen"; }
// The escaped bytes are a UTF-8 ellipsis, which needs fromUTF8 because juce::String's plain char
// constructor expects ASCII.
juce::String listeningText() { return juce::String::fromUTF8 ("Listening\xe2\x80\xa6"); }
juce::String listenOfferText (float metres) { return "Use " + heardMetresText (metres) + " m"; }
juce::String listenCannotTellText() { return "Can't tell"; }
} // namespace quillaro
