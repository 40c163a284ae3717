/*
 * Checks, character by character, the strings the editor shows for knob values, moves, heard
 * distances and the two-line readout. Knobs, moves and the readout each have a table of inputs
 * with the expected text, and a test loops over it with a trace that names the failing row, so a
 * change of wording, sign or rounding has to be made in the table too. The last test swaps the
 * process-wide locale and calls the same functions again to show that their numbers do not follow
 * it.
 */
#include "editor/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <utility>

using namespace quillaro;

namespace
{
struct ValueTextCase
{
    // Used in the failure trace alone; the function pointer decides what is tested.
    const char* knob;
    juce::String (*text) (double);
    double value;
    const char* expected;
};

const ValueTextCase valueTextCases[] {
    { "Focus", focusText, 0.25, "Direct +25%" },
    { "Focus", focusText, -0.5, "Diffuse +50%" },
    { "Focus", focusText, 0.0, "Neutral" },
    { "Focus", focusText, 0.005, "Neutral" },
    { "Focus", focusText, -0.009, "Neutral" },
    { "Focus", focusText, 0.01, "Direct +1%" },
    { "Focus", focusText, 0.02, "Direct +2%" },
    { "Focus", focusText, 1.0, "Direct +100%" },
    { "Focus", focusText, -0.125, "Diffuse +13%" },
    { "Air", airText, 0.4, "Absorb +40%" },
    { "Air", airText, -0.4, "Open +40%" },
    { "Room", roomText, -0.3, "ER -30%" },
    { "Room", roomText, 0.3, "ER +30%" },
    { "Detail", detailText, 0.2, "Detail +20%" },
    { "Detail", detailText, -0.2, "Smooth +20%" },
    { "Transient", transientText, 0.6, "Blur +60%" },
    { "Transient", transientText, -0.6, "Sharp +60%" },
    { "Density", densityText, 0.7, "Dense +70%" },
    { "Density", densityText, -1.0, "Tight +100%" },
    { "Character", characterText, 2.5, "2.50 (Roomy)" },
    { "Character", characterText, -1.25, "-1.25 (Dry)" },
    { "Character", characterText, 0.0, "0.00 (Neutral)" },
    { "Character", characterText, -0.009, "0.00 (Neutral)" },
    { "Character", characterText, 0.011, "0.01 (Roomy)" },
    { "Character", characterText, 10.0, "10.00 (Roomy)" },
    { "Character", characterText, -5.0, "-5.00 (Dry)" },
    { "DeReverb", deReverbText, 0.0, "0%" },
    { "DeReverb", deReverbText, 0.5, "50%" },
    { "DeReverb", deReverbText, 0.125, "13%" }, // an exact half: away from zero, not to even
    { "DeReverb", deReverbText, 0.625, "63%" },
    { "DeReverb", deReverbText, 0.004, "0%" },
    { "DeReverb", deReverbText, 1.0, "100%" },
};

struct MoveTextCase
{
    // The target distance itself, not an offset: 5.0 from a base of 1.0 is a move of +4.00 m.
    double move;
    float base;
    const char* expected;
};

// The difference is taken after the clamp: 25 becomes 20, and 20 - 1 gives +19.00, not +24.00.
const MoveTextCase moveTextCases[] {
    { 5.0, 1.0f, "Target 5.00 m (+4.00 m)" },
    { 0.5, 2.0f, "Target 0.50 m (-1.50 m)" },
    { 3.0, 3.0f, "Target 3.00 m" },
    { 20.0, 0.0f, "Target 20.00 m (+20.00 m)" },
    { 1.004, 1.0f, "Target 1.00 m" }, // inside the 0.005 dead band
    { 1.006, 1.0f, "Target 1.01 m (+0.01 m)" },
    { 25.0, 1.0f, "Target 20.00 m (+19.00 m)" }, // clamped to the range
    { -2.0, 1.0f, "Target 0.00 m (-1.00 m)" },
};

// No finite target lies beyond an infinite reach, so these rows end in the range text.
constexpr float noWalls = std::numeric_limits<float>::infinity();

struct ReadoutCase
{
    // The delta is passed in rather than worked out from source and target, which lets rows with
    // equal distances probe its threshold.
    float source, target, delta, reach;
    const char* line1;
    const char* line2;
};

// A delta of 0.0005 counts as none and has no sign, while 0.0006 keeps its plus although its
// digits are zeros too. The first line names the target asked for even when the wall is nearer:
// 16.00 m with a reach of 4.04.
const ReadoutCase readoutCases[] {
    { 1.0f, 5.0f, 4.0f, noWalls, "Source 1.00 m -> Target 5.00 m", "Delta +4.00 m   [Range 0.0 to 20 m]" },
    { 2.0f, 0.5f, -1.5f, noWalls, "Source 2.00 m -> Target 0.50 m", "Delta -1.50 m   [Range 0.0 to 20 m]" },
    { 3.0f, 3.0f, 0.0f, noWalls, "Source 3.00 m -> Target 3.00 m", "Delta 0.00 m   [Range 0.0 to 20 m]" },
    { 1.0f, 1.0f, 0.0005f, noWalls, "Source 1.00 m -> Target 1.00 m", "Delta 0.00 m   [Range 0.0 to 20 m]" },
    { 1.0f, 1.0f, -0.0005f, noWalls, "Source 1.00 m -> Target 1.00 m", "Delta 0.00 m   [Range 0.0 to 20 m]" },
    { 1.0f, 1.0f, 0.0006f, noWalls, "Source 1.00 m -> Target 1.00 m", "Delta +0.00 m   [Range 0.0 to 20 m]" },
    { 1.0f, 1.0f, -0.003f, noWalls, "Source 1.00 m -> Target 1.00 m", "Delta -0.00 m   [Range 0.0 to 20 m]" },
    { 0.0f, 20.0f, 20.0f, noWalls, "Source 0.00 m -> Target 20.00 m", "Delta +20.00 m   [Range 0.0 to 20 m]" },
    // A target at the reach stands there; one a hair past it stands at the far wall, named
    // to a tenth of a metre, whichever way the source was moved to it.
    { 1.0f, 4.5f, 3.5f, 4.5f, "Source 1.00 m -> Target 4.50 m", "Delta +3.50 m   [Range 0.0 to 20 m]" },
    { 1.0f, std::nextafter (4.5f, 5.0f), 3.5f, 4.5f, "Source 1.00 m -> Target 4.50 m", "Delta +3.50 m   [At far wall 4.5 m]" },
    { 1.0f, 16.0f, 15.0f, 4.04f, "Source 1.00 m -> Target 16.00 m", "Delta +15.00 m   [At far wall 4.0 m]" },
    { 20.0f, 10.2f, -9.8f, 10.17f, "Source 20.00 m -> Target 10.20 m", "Delta -9.80 m   [At far wall 10.2 m]" },
    { 0.0f, 20.0f, 20.0f, 2.32f, "Source 0.00 m -> Target 20.00 m", "Delta +20.00 m   [At far wall 2.3 m]" },
    { 3.0f, 3.0f, 0.0f, 2.96f, "Source 3.00 m -> Target 3.00 m", "Delta 0.00 m   [At far wall 3.0 m]" },
};

// A numeric punctuation that a German or French system locale would bring.
struct CommaDecimalPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit: groups of three, so 1250 would print as 1.250.
    // Without a grouping the separator above would have no effect.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST (EditorValueTexts, KnobTextsNameTheDirectionAndRoundAsDisplayed)
{
    for (const auto& c : valueTextCases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " at " + juce::String (c.value));
        EXPECT_EQ (c.text (c.value), c.expected);
    }
}

TEST (EditorValueTexts, MoveTextShowsTargetAndDifferenceToTheSource)
{
    for (const auto& c : moveTextCases)
    {
        SCOPED_TRACE (juce::String (c.move) + " from " + juce::String (c.base));
        EXPECT_EQ (moveTargetText (c.move, c.base), c.expected);
    }
}

TEST (EditorValueTexts, TwoDecimalFormKeepsTheSignOfSmallNegatives)
{
    EXPECT_EQ (twoDecimalText (-0.003), "-0.00");
    EXPECT_EQ (twoDecimalText (0.003), "0.00");
    // Negative zero is not less than zero and gets no sign, though printf would write "-0.00".
    EXPECT_EQ (twoDecimalText (-0.0), "0.00");
    EXPECT_EQ (twoDecimalText (-1.5), "-1.50");
    EXPECT_EQ (twoDecimalText (1234.567), "1234.57");
    EXPECT_EQ (twoDecimalText (2.675), "2.67"); // the double just below 2.675, rounded as it is
}

TEST (EditorValueTexts, HeardDistancesAreAsPreciseAsTheEstimate)
{
    // The unrounded value sets the number of decimals: 0.999 keeps two as "1.00", and 9.96 keeps
    // one as "10.0".
    const std::pair<float, const char*> cases[] { { 0.25f, "0.25" }, { 0.999f, "1.00" }, { 3.24f, "3.2" },
                                                  { 9.96f, "10.0" }, { 12.4f, "12" },    { 15.0f, "15" } };
    for (const auto& [metres, text] : cases)
        EXPECT_EQ (heardMetresText (metres), text) << metres;
    EXPECT_EQ (listenOfferText (0.8f), "Use 0.80 m");
}

TEST (EditorValueTexts, ReadoutLinesTheirNeutralThresholdAndTheFarWall)
{
    for (const auto& c : readoutCases)
    {
        // Six decimals keep deltas of 0.0005 and 0.0006 apart in the trace.
        SCOPED_TRACE (juce::String (c.delta, 6) + " before a reach of " + juce::String (c.reach, 6));
        EXPECT_EQ (readoutText (c.source, c.target, c.delta, c.reach), juce::String (c.line1) + "\n" + c.line2);
    }
}

TEST (EditorValueTexts, NumbersIgnoreTheUsersLocale)
{
    // The new locale owns the facet and deletes it with its last copy. Streams created from here
    // on take up the comma and the grouping.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimalPoint));

    // Four digits before the point, so that a thousands separator would show as well as a decimal
    // comma.
    const auto character = characterText (-1250.5);
    const auto move = moveTargetText (0.5, 2.0f);
    const auto readout = readoutText (2.0f, 0.5f, -1.5f, noWalls);
    const auto farWall = readoutText (2.0f, 8.0f, 6.0f, 4.24f);
    const auto offer = listenOfferText (3.24f);

    // Restored before the comparisons, so that failure messages and later tests in this process
    // print as usual.
    std::locale::global (previous);

    EXPECT_EQ (character, "-1250.50 (Dry)");
    EXPECT_EQ (move, "Target 0.50 m (-1.50 m)");
    EXPECT_EQ (readout, "Source 2.00 m -> Target 0.50 m\nDelta -1.50 m   [Range 0.0 to 20 m]");
    EXPECT_EQ (farWall, "Source 2.00 m -> Target 8.00 m\nDelta +6.00 m   [At far wall 4.2 m]");
    EXPECT_EQ (offer, "Use 3.2 m");
}
