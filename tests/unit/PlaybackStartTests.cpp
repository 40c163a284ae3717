#include "ProcessorRig.h"
#include "dsp/SignalPath.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillaro;

namespace
{
// A 440 Hz tone at -10 dBFS from the very first sample, in every channel.
juce::AudioBuffer<float> toneFromTheFirstSample (int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    const float amplitude = juce::Decibels::decibelsToGain (-10.0f);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
            buffer.setSample (ch, n,
                              amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * n / (float) sampleRate));
    return buffer;
}

// The first sample that is not exactly zero in any channel, or the length.
int firstSound (const juce::AudioBuffer<float>& buffer)
{
    for (int n = 0; n < buffer.getNumSamples(); ++n)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            if (buffer.getSample (ch, n) != 0.0f)
                return n;
    return buffer.getNumSamples();
}

struct Layout
{
    int inputs, outputs;
};
constexpr Layout layouts[] { { 2, 2 }, { 1, 2 }, { 1, 1 } };
} // namespace

TEST (PlaybackStart, ASoundFromTheFirstSampleIsHeardOnlyWhereThePlacedSoundArrives)
{
    // Base 1 m, Move 16 m: before the placed sound arrives there is nothing to hear, not
    // the dry source fading out.
    for (const double rate : { 44100.0, 48000.0 })
        for (const auto& layout : layouts)
            for (const float motion : { 0.0f, 1.0f, 2.0f })
            {
                SCOPED_TRACE (testing::Message()
                              << rate << " Hz, " << layout.inputs << " -> " << layout.outputs << ", Motion " << motion);
                ProcessorRig rig (layout.inputs, layout.outputs, rate);
                rig.set (ParameterIds::initialDistance, 1.0f);
                rig.set (ParameterIds::distanceOffset, 16.0f);
                rig.set (ParameterIds::motion, motion);
                const float arrival = rig.processor.computeMoveTargets().delaySamples;
                ASSERT_GT (arrival, 1900.0f);

                auto buffer = toneFromTheFirstSample (layout.outputs, static_cast<int> (rate * 0.2), rate);
                rig.render (buffer, 512);
                const int heard = firstSound (buffer);
                EXPECT_GE (heard, static_cast<int> (std::floor (arrival)));
                EXPECT_LE (heard, static_cast<int> (arrival) + 64) << "the placed sound must still arrive";
            }
}

TEST (PlaybackStart, TheFirstBlockStartsWhereItsSettingsPutTheFadeAndTheAutoGain)
{
    // The fade and the auto gain start at the block's own values, in every layout.
    MoveTargets targets;
    {
        PlacementParameters p;
        p.initialDistance = 1.0f;
        p.distanceOffset = 10.0f;
        targets = makeMoveTargets (p, 48000.0f);
    }
    ASSERT_EQ (targets.moving, 1.0f);
    ASSERT_GT (targets.autoGainFactor, 1.2f);
    for (const auto& layout : layouts)
    {
        SignalPath path;
        path.prepare (48000.0);
        std::vector<float> left (64, 0.0f), right (64, 0.0f);
        float* channels[] { left.data(), right.data() };
        path.process (channels, layout.inputs, layout.outputs, 64, targets);
        EXPECT_EQ (path.getMoveMix(), 1.0f) << layout.outputs << " outputs";
        EXPECT_EQ (path.getOutputStage().getAutoGainSmoothed(), targets.autoGainFactor) << layout.outputs << " outputs";
    }
}

TEST (PlaybackStart, AfterLongSilenceTheRenderIsTheOneThatFadedIn)
{
    // Started at rest (no move, gain 1) and faded in over silence, as a render began
    // before, the output from 0.5 s on is the same but for where the fade stalled: in
    // single precision a follower stops once its step is below half a unit in the last
    // place, the 20 ms fade 2.9e-5 short of 1 and the auto gain 1.7e-4 short of 1.6.
    PlacementParameters p;
    p.initialDistance = 1.0f;
    p.distanceOffset = 16.0f;
    const auto targets = makeMoveTargets (p, 48000.0f);
    auto atRest = targets;
    atRest.moving = 0.0f;
    atRest.autoGainFactor = 1.0f;

    const int length = 48000, silence = 28800, block = 480;
    std::vector<float> input (static_cast<size_t> (length), 0.0f);
    for (int n = silence; n < length; ++n)
        input[static_cast<size_t> (n)] = 0.3f * std::sin (0.057f * n) + 0.1f * std::sin (0.31f * n);

    std::vector<float> outputs[2];
    for (int way = 0; way < 2; ++way)
    {
        SignalPath path;
        path.prepare (48000.0);
        auto& out = outputs[way] = input;
        std::vector<float> right = input;
        for (int start = 0; start < length; start += block)
        {
            float* channels[] { out.data() + start, right.data() + start };
            path.process (channels, 2, 2, block, way == 1 && start == 0 ? atRest : targets);
        }
    }
    float largest = 0.0f, peak = 0.0f;
    for (int n = 24000; n < length; ++n)
    {
        largest = std::max (largest, std::abs (outputs[0][static_cast<size_t> (n)] - outputs[1][static_cast<size_t> (n)]));
        peak = std::max (peak, std::abs (outputs[0][static_cast<size_t> (n)]));
    }
    EXPECT_LE (largest, 3.0e-4f * peak);
    EXPECT_GT (std::abs (outputs[0].back()), 0.0f);
}

TEST (PlaybackStart, AHostsResetStartsTheNextBlockAfreshAndAMoveDuringPlaybackStillFades)
{
    // Still at 1 m for a while, then Move set to 16 m: during playback the dry sound fades
    // out over 20 ms; after the host stopped processing (reset), the next block starts
    // placed, so it is silent until the placed sound arrives.
    for (const bool restarted : { false, true })
    {
        ProcessorRig rig (2, 2, 48000.0);
        rig.set (ParameterIds::motion, 0.0f);
        rig.set (ParameterIds::initialDistance, 1.0f);
        rig.set (ParameterIds::distanceOffset, 1.0f);
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        rig.render (silence, 480);
        if (restarted)
            rig.processor.reset();
        rig.set (ParameterIds::distanceOffset, 16.0f);

        auto buffer = toneFromTheFirstSample (2, 2400, 48000.0);
        rig.render (buffer, 480);
        const float firstMs = buffer.getMagnitude (0, 48);
        if (restarted)
            EXPECT_EQ (firstMs, 0.0f);
        else
            EXPECT_GT (firstMs, 0.05f) << "a move during playback fades";
    }
}
