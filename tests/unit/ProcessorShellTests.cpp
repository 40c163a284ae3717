/*
 * Checks what the processor tells a host apart from audio: the layouts it takes, its fixed
 * properties, its tail length and its distances. Nothing here calls prepareToPlay or renders a
 * block, so the answers depend only on construction and the parameters set. The expected tails
 * come from the same space table that spaceAt reads, with a separate lower bound worked out from
 * the decay times.
 */
#include "processor/QuillaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quillaro;

namespace
{
using Set = juce::AudioChannelSet;

// An empty optional leaves that direction without a bus, which is a different layout from one
// holding a disabled bus with no channels. The cases below need both.
juce::AudioProcessor::BusesLayout layoutOf (std::optional<Set> input, std::optional<Set> output)
{
    juce::AudioProcessor::BusesLayout layout;
    if (input)
        layout.inputBuses.add (*input);
    if (output)
        layout.outputBuses.add (*output);
    return layout;
}
} // namespace

TEST (ProcessorShell, AcceptsExactlyMonoToMonoMonoToStereoAndStereoToStereo)
{
    struct Case
    {
        const char* name;
        std::optional<Set> input, output;
        bool accepted;
    };
    const Case cases[] {
        { "mono to mono", Set::mono(), Set::mono(), true },          { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },  { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "disabled input", Set::disabled(), Set::stereo(), false }, { "disabled output", Set::stereo(), Set::disabled(), false },
        { "no input bus", std::nullopt, Set::stereo(), false },      { "no output bus", Set::stereo(), std::nullopt, false },
        { "5.1 in", Set::create5point1(), Set::stereo(), false },    { "5.1 out", Set::stereo(), Set::create5point1(), false },
    };

    // One processor serves the whole table, because asking whether a layout is supported doesn't
    // apply it.
    QuillaroAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted) << c.name;
}

TEST (ProcessorShell, FixedAnswersToTheHost)
{
    QuillaroAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillaro");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // With a null bypass parameter the host has no parameter of the plugin's to use for bypassing.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    // No layout has been set, so these are the channel counts of the default stereo buses.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// A host keeps processing this long after the input stops: the space's ring-out at the
// current Room Character. Without walls nothing rings, as before there were spaces.
TEST (ProcessorShell, TailLengthFollowsTheSpaceAndRoomCharacter)
{
    QuillaroAudioProcessor processor;
    const auto set = [&processor] (const char* id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    // Read before any parameter is touched, so this also pins the defaults: the default space at
    // Room Character 0.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), spaceAt (defaultSpaceIndex).tailSeconds (0.0f));

    for (int index = 0; index < numSpaces; ++index)
    {
        const auto& space = spaceAt (index);
        SCOPED_TRACE (space.name);
        set ("space", (float) index);
        // Below any real tail, so the first character passes the growth check at the end of the
        // loop.
        double previous = -1.0;
        // Must stay in ascending order, since each tail is compared with the one before it.
        for (const float character : { -5.0f, 0.0f, 2.5f, 10.0f })
        {
            SCOPED_TRACE (character);
            set ("roomCharacter", character);
            const double tail = processor.getTailLengthSeconds();
            // tailSeconds takes the character divided by 5, so -5 to 10 becomes -1 to 2.
            EXPECT_DOUBLE_EQ (tail, space.tailSeconds (character / 5.0f));
            if (! space.hasWalls)
            {
                // Skips the growth check as well, which a constant zero would fail.
                EXPECT_EQ (tail, 0.0);
                continue;
            }
            // Long enough for the slowest band to decay by 60 dB, decays scaled by 2^(character / 10).
            const float slowest = *std::max_element (space.rt60Seconds, space.rt60Seconds + Space::numBands);
            // At character 10 the slowest decay doubles; at -5 it shrinks to about 0.71 of its
            // length.
            EXPECT_GE (tail, slowest * std::exp2 (character / 10.0f));
            EXPECT_GT (tail, previous);
            previous = tail;
        }
    }
}

// The target is distanceOffset itself, not a sum with the start: 5 m and 2 m give a target of 2 m,
// not 7, and a delta of 2 - 5 = -3.
TEST (ProcessorShell, DistanceAccessorsClampOnlyTheTarget)
{
    struct Case
    {
        float baseMetres, moveMetres, source, target, delta;
    };
    const Case cases[] {
        { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { 5.0f, 2.0f, 5.0f, 2.0f, -3.0f },
        { 1.0f, 20.0f, 1.0f, 20.0f, 19.0f },
        { 3.0f, 0.0f, 3.0f, 0.0f, -3.0f },
    };
    for (const auto& c : cases)
    {
        QuillaroAudioProcessor processor;
        // Normalised by hand, which holds only while both distances run linearly from 0 to 20 m: 5
        // m goes in as 0.25.
        processor.parameters.getParameter ("initialDistance")->setValueNotifyingHost (c.baseMetres / 20.0f);
        processor.parameters.getParameter ("distanceOffset")->setValueNotifyingHost (c.moveMetres / 20.0f);
        EXPECT_FLOAT_EQ (processor.getSourceMetres(), c.source);
        EXPECT_FLOAT_EQ (processor.getTargetMetres(), c.target);
        EXPECT_FLOAT_EQ (processor.getMoveDeltaMetres(), c.delta);
    }
}
