/*
 * Compares the direct path with a small reference model, sample by sample, and compares blur and
 * sharpening with the neutral setting. Coefficients are made once from the targets and the ring,
 * then each sample is written to the ring before the path reads it. In the longer run the ring
 * advances only after that read, so a delay counts back from the sample just written.
 */
#include "dsp/DirectPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace quillaro;

TEST (DirectPath, WithoutShapingItIsTheDelayedInputThroughTheAirLowPassTimesTheGain)
{
    const double sampleRate = 48000.0;
    const RateCoefficients rate (sampleRate);

    MoveTargets t;
    // Halfway between two samples, so the expected value is the mean of the inputs 10 and 11
    // samples back.
    t.delaySamples = 10.5f;
    t.blurAmount = 0.0f;
    t.blurCutoffHz = 16000.0f;
    t.dampingAmount = 0.0f;
    t.smoothingAmount = 0.0f;
    t.bodyMix = 0.0f;
    t.airCutoffHz = 30000.0f; // above 0.45 * fs, so held at 21600 Hz
    t.directGain = 2.0f;
    DelayRing ring;
    ring.prepare (64, 0);
    const auto coefficients = DirectPath::Coefficients::make (t, SharedBlockValues {}, rate, ring);
    DirectPath path;

    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> input;
    // One-pole coefficient at the held cutoff: 1 - exp (-2 pi * 0.45) is about 0.941.
    const double airCoeff = 1.0 - std::exp (-2.0 * 3.141592653589793 * 0.45);
    double air = 0.0;
    for (int n = 0; n < 500; ++n)
    {
        input.push_back (uniform (random));
        ring.write (input.back(), -input.back());
        const auto out = path.process (ring, coefficients);
        ring.advance();

        // Inputs before the first count as zero, as in a ring that starts silent.
        const auto at = [&] (int k) { return k >= 0 ? double (input[size_t (k)]) : 0.0; };
        const double delayed = 0.5 * (at (n - 10) + at (n - 11));
        air += (delayed - air) * airCoeff;
        ASSERT_NEAR (out.direct.left(), 2.0 * air, 1.0e-5) << n;
        // The right channel carries the negated input through the same path.
        ASSERT_EQ (out.direct.right(), -out.direct.left()) << n;
    }
    EXPECT_GT (path.getPeak (0), 0.5f);
    EXPECT_EQ (path.getPeak (1), path.getPeak (0));
}

TEST (DirectPath, BlurSoftensAndSharpeningLiftsTheOnset)
{
    // The first direct sample after a step into the ring: blur lowers it, sharpening
    // overshoots it.
    const RateCoefficients rate (48000.0);
    const auto firstSampleAfterStep = [&] (float blurAmount)
    {
        MoveTargets t;
        t.blurAmount = blurAmount;
        // Only blur lowers the cutoff: 0.8 gives 3616 Hz, while the sharpening value of -0.38
        // leaves it at 16000 Hz.
        t.blurCutoffHz = 16000.0f - 15480.0f * std::max (blurAmount, 0.0f);
        t.airCutoffHz = 20000.0f;
        t.directGain = 1.0f;
        DelayRing ring;
        ring.prepare (16, 0);
        const auto coefficients = DirectPath::Coefficients::make (t, SharedBlockValues {}, rate, ring);
        ring.write (1.0f, 1.0f);
        DirectPath path;
        return path.process (ring, coefficients).direct.left();
    };
    const float neutral = firstSampleAfterStep (0.0f);
    EXPECT_LT (firstSampleAfterStep (0.8f), 0.8f * neutral);
    EXPECT_GT (firstSampleAfterStep (-0.38f), 1.05f * neutral);
}
