/*
 * Pins down the parameters that the processor shows to a host: their order, names, ranges, steps
 * and defaults, and how a normalised value becomes a plain one. A table holds the expected layout,
 * and the first test walks it side by side with the processor's own list. The other two send
 * normalised values through setValueNotifyingHost and read back the plain value that the parameter
 * state holds. No audio is prepared or rendered; constructing the processor is enough.
 */
#include "processor/QuillaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace quillaro;

namespace
{
// One row of the expected layout, in plain units rather than normalised ones. For a choice the
// range counts indices, so three names go with 0 to 2 in steps of 1, and the default is an index
// too.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
    bool isSwitch;
    const char* choices = nullptr; // the choice's names, one after another, between bars
};

// A row's position is the index at which the processor must list that parameter, so a new
// parameter needs its row at the same place.
constexpr ExpectedParameter expectedParameters[] {
    { "distanceOffset", "Move", 0.0f, 20.0f, 0.01f, 1.0f, false },
    { "initialDistance", "Base Distance", 0.0f, 20.0f, 0.01f, 1.0f, false },
    { "focus", "Focus", -1.0f, 1.0f, 0.001f, 0.0f, false },
    { "air", "Air", -1.0f, 1.0f, 0.001f, 0.0f, false },
    { "room", "Room", -1.0f, 1.0f, 0.001f, 0.0f, false },
    { "detail", "Detail", -1.0f, 1.0f, 0.001f, 0.0f, false },
    { "roomCharacter", "Room Character", -5.0f, 10.0f, 0.01f, 0.0f, false },
    { "deReverb", "DeReverb", 0.0f, 1.0f, 0.001f, 0.0f, false },
    { "transientBlur", "Transient", -1.0f, 1.0f, 0.001f, 0.0f, false },
    { "density", "Density", -1.0f, 1.0f, 0.001f, 0.0f, false },
    { "autoGain", "Auto Gain", 0.0f, 1.0f, 1.0f, 1.0f, true },
    { "output", "Output", -24.0f, 24.0f, 0.01f, 0.0f, false },
    { "motion", "Motion", 0.0f, 2.0f, 1.0f, 1.0f, false, "Stepped|Glide|Crossfade" },
    { "space", "Space", 0.0f, 6.0f, 1.0f, 3.0f, false,
      "Reflections Only|Open Air|Small Room|Living Room|Studio Hall|Concert Hall|Church" },
    { "sync", "Sync to Picture", 0.0f, 1.0f, 1.0f, 0.0f, true },
};
} // namespace

TEST (ParameterLayout, EveryParameterInOrderWithItsRangeAndDefault)
{
    QuillaroAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Both counts are asserted before the loop, which uses the processor's index to read the table
    // and would run past its end if the processor had more parameters.
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));
    ASSERT_EQ (numParameters, (int) std::size (expectedParameters));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected.id);
        // The argument is the longest name wanted; 100 is more than any name in the table has, so
        // nothing is cut off.
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), "");

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // getDefaultValue is normalised, so it is converted first: the default 0.5 of output
        // becomes -24 + 0.5 * 48 = 0 dB.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.defaultValue);
        // Checked in both directions: a row marked as a switch must be a bool parameter, and an
        // unmarked one must not be.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (params[i]) != nullptr, expected.isSwitch);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (params[i]);
        EXPECT_EQ (choice != nullptr, expected.choices != nullptr);
        // Joining the names checks their number, spelling and order in one comparison.
        if (choice != nullptr)
            EXPECT_EQ (choice->choices.joinIntoString ("|"), expected.choices);
    }
}

TEST (ParameterLayout, NormalisationIsLinearAndSnapsToTheStep)
{
    QuillaroAudioProcessor processor;
    struct Case
    {
        const char* id;
        float normalised;
        float plain;
    };
    // The plain value is minimum + normalised * (maximum - minimum), then rounded to a step
    // counted from the minimum. For roomCharacter at 0.5 that is -5 + 0.5 * 15 = 2.5.
    const Case cases[] {
        { "roomCharacter", 0.5f, 2.5f },
        { "output", 0.5f, 0.0f },
        { "output", 0.0f, -24.0f },
        { "output", 1.0f, 24.0f },
        { "distanceOffset", 0.12346f, 2.47f }, // 2.4692 m snaps to 2.47
        { "focus", 0.50026f, 0.001f },         // 0.00052 snaps to 0.001 counted from -1
        { "space", 0.5f, 3.0f },
        { "space", 0.41f, 2.0f }, // 2.46 is the choice 2
        { "space", 1.0f, 6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        auto* parameter = processor.parameters.getParameter (c.id);
        // The cases share one processor, and each call overwrites what an earlier case with the
        // same id has set.
        parameter->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.id)->load(), c.plain, 1e-5f);
    }
}

TEST (ParameterLayout, AutoGainReportsTheSettingItPlaysForAnyValueSent)
{
    QuillaroAudioProcessor processor;
    auto* autoGain = processor.parameters.getParameter ("autoGain");
    for (float sent : { 0.0f, 0.2f, 0.474884f, 0.4999f, 0.5f, 0.73f, 1.0f })
    {
        autoGain->setValueNotifyingHost (sent);
        // The switch turns over at 0.5, with 0.5 itself counting as on. A host that sends 0.474884
        // must read back exactly 0 and the text Off, not the number it sent.
        const float played = sent >= 0.5f ? 1.0f : 0.0f;
        EXPECT_EQ (autoGain->getValue(), played) << sent;
        EXPECT_EQ (processor.parameters.getRawParameterValue ("autoGain")->load(), played) << sent;
        EXPECT_EQ (autoGain->getCurrentValueAsText(), played == 1.0f ? "On" : "Off") << sent;
    }
}
