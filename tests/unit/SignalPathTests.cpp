#include "dsp/SignalPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
MoveTargets targetsFor (float baseMetres, float targetMetres, float sampleRate, float deReverb = 0.0f)
{
    PlacementParameters p;
    p.initialDistance = baseMetres;
    p.distanceOffset = targetMetres;
    p.deReverb = deReverb;
    return makeMoveTargets (p, sampleRate);
}

// A stereo block of noise rendered in place through the path.
struct StereoBlock
{
    explicit StereoBlock (int length, unsigned seed = 7) : left (static_cast<size_t> (length)), right (left.size())
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = uniform (random);
            right[i] = uniform (random);
        }
    }

    void render (SignalPath& path, const MoveTargets& targets, int inputs = 2, int outputs = 2)
    {
        float* channels[] { left.data(), right.data() };
        path.process (channels, inputs, outputs, static_cast<int> (left.size()), targets);
    }

    std::vector<float> left, right;
};
} // namespace

TEST (SignalPath, MoveCrossfadeFollowsTheMovingFlagWithTwentyMilliseconds)
{
    SignalPath path;
    path.prepare (48000.0);
    const float d = std::exp (-1.0f / 960.0f);

    StereoBlock block (960);
    block.render (path, targetsFor (1, 10, 48000.0f));
    EXPECT_NEAR (path.getMoveMix(), 1.0f - std::pow (d, 960.0f), 1.0e-4f); // 1 - 1/e after 20 ms

    const float reached = path.getMoveMix();
    block.render (path, targetsFor (10, 10, 48000.0f));
    EXPECT_NEAR (path.getMoveMix(), reached * std::pow (d, 960.0f), 1.0e-4f);
}

TEST (SignalPath, SharedAutoGainMovesOncePerProcessedChannel)
{
    const auto targets = targetsFor (1, 10, 48000.0f); // auto gain factor 1.6
    const float coeff = std::exp (-1.0f / 2880.0f);    // 60 ms at 48 kHz
    const struct { int inputs, outputs, updatesPerSample; } layouts[] { { 2, 2, 2 }, { 1, 2, 2 }, { 1, 1, 1 } };
    for (const auto& layout : layouts)
    {
        SignalPath path;
        path.prepare (48000.0);
        StereoBlock block (100);
        block.render (path, targets, layout.inputs, layout.outputs);
        const float expected = targets.autoGainFactor
                               + (1.0f - targets.autoGainFactor) * std::pow (coeff, 100.0f * layout.updatesPerSample);
        EXPECT_NEAR (path.getOutputStage().getAutoGainSmoothed(), expected, 1.0e-5f) << layout.outputs << " outputs";
    }
}

TEST (SignalPath, PreparingAgainClearsTheRingAndKeepsItsMemory)
{
    SignalPath path;
    path.prepare (48000.0);
    EXPECT_EQ (path.getDelayBufferSize(), 48002);
    const float* memory = path.getDelayBuffer().getReadPointer (0);

    StereoBlock block (1000);
    block.render (path, targetsFor (1, 5, 48000.0f));
    ASSERT_EQ (path.getDelayWritePosition(), 1000);

    const struct { double rate; int size; } rates[] { { 48000.0, 48002 }, { 44100.0, 44102 }, { 44100.5, 44103 } };
    for (const auto& r : rates)
    {
        path.prepare (r.rate);
        EXPECT_EQ (path.getDelayBufferSize(), r.size);
        EXPECT_EQ (path.getDelayBuffer().getNumSamples(), r.size);
        EXPECT_EQ (path.getDelayBuffer().getReadPointer (0), memory) << "smaller rings reuse the memory";
        EXPECT_EQ (path.getDelayWritePosition(), 0);
        EXPECT_EQ (path.getMoveMix(), 0.0f);
        EXPECT_EQ (path.getOutputStage().getAutoGainSmoothed(), 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (path.getDelayBuffer().findMinMax (ch, 0, r.size), juce::Range<float>()) << "ring not cleared";
        block.render (path, targetsFor (1, 5, static_cast<float> (r.rate)));
    }

    path.prepare (96000.0);
    EXPECT_EQ (path.getDelayBufferSize(), 96002);
    EXPECT_EQ (path.getDelayBuffer().getNumSamples(), 96002);
}

TEST (SignalPath, AnEmptyBlockChangesNothing)
{
    const auto targets = targetsFor (2, 12, 48000.0f, 0.4f);
    SignalPath straight, interrupted;
    straight.prepare (48000.0);
    interrupted.prepare (48000.0);

    StereoBlock a (300), b (300);
    a.render (straight, targets);
    b.render (interrupted, targets);
    float* none[] { nullptr, nullptr };
    interrupted.process (none, 2, 2, 0, targetsFor (0, 20, 48000.0f, 1.0f));

    StereoBlock c (300, 9), d (300, 9);
    c.render (straight, targets);
    d.render (interrupted, targets);
    EXPECT_EQ (c.left, d.left);
    EXPECT_EQ (c.right, d.right);
}

TEST (SignalPath, EveryMoveRendersFiniteBoundedSound)
{
    // Long moves both ways, full DeReverb and the extremes of the model, block after block,
    // with the largest shelf boost and auto gain on noise.
    const struct { float base, target, deReverb; } moves[] {
        { 0, 20, 1 }, { 20, 0, 1 }, { 0, 10.5f, 0 }, { 3, 3.0008f, 0.5f }, { 15, 1, 0 },
    };
    SignalPath path;
    path.prepare (48000.0);
    for (const auto& m : moves)
    {
        StereoBlock block (4800, 11);
        block.render (path, targetsFor (m.base, m.target, 48000.0f, m.deReverb));
        for (size_t i = 0; i < block.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (block.left[i]) && std::isfinite (block.right[i])) << i;
            // Short overshoots pass the limiter's attack; anything far beyond is instability.
            ASSERT_LT (std::abs (block.left[i]), 4.0f);
            ASSERT_LT (std::abs (block.right[i]), 4.0f);
        }
    }
}
