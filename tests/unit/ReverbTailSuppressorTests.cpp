#include "dsp/ReverbTailSuppressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
// Noise that starts at once and dies away; dark noise (low-passed) sounds like a room's tail.
std::vector<float> decayingNoise (int length, unsigned seed, bool dark = false)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (static_cast<size_t> (length));
    float lowPassed = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float white = uniform (random);
        lowPassed += (white - lowPassed) * 0.05f;
        samples[static_cast<size_t> (i)] = (dark ? 4.0f * lowPassed : white) * std::exp (-static_cast<float> (i) / 4000.0f);
    }
    return samples;
}
} // namespace

TEST (ReverbTailSuppressor, DigitalSilenceStaysSilentAndSettlesOnTheDarkScore)
{
    const RateCoefficients rate (48000.0);
    ReverbTailSuppressor suppressor;
    const auto coefficients = ReverbTailSuppressor::Coefficients::make (1.0f, rate);
    const auto& state = suppressor.getState();

    // Two seconds: far beyond the 20 ms rise of the smoothed score.
    for (int n = 0; n < 96000; ++n)
    {
        const auto y = suppressor.processSample (0.0f, 0.0f, coefficients);
        ASSERT_EQ (y.left(), 0.0f) << n;
        ASSERT_EQ (y.right(), 0.0f) << n;
    }

    // Silence reads as fully dark and nothing else: score 0.18^0.86.
    for (int channel : { 0, 1 })
    {
        EXPECT_NEAR (state.tailScore[channel], 0.228841f, 1.0e-6f);
        // The float follower stops a few 1e-6 short of 0.78 * score.
        EXPECT_NEAR (state.smoothedScore[channel], 0.178496f, 1.0e-5f);
        EXPECT_LE (state.smoothedScore[channel], 0.178496f + 1.0e-6f);
    }
}

TEST (ReverbTailSuppressor, ZeroAmountPassesTheInputWhileTheStateFollows)
{
    const RateCoefficients rate (48000.0);
    ReverbTailSuppressor suppressor;
    const auto coefficients = ReverbTailSuppressor::Coefficients::make (0.0f, rate);
    const auto& state = suppressor.getState();

    const auto input = decayingNoise (4800, 1);
    for (float x : input)
        ASSERT_EQ (suppressor.processSample ({ 0.5f * x, x }, 0.4f, coefficients).right(), x);
    EXPECT_GT (state.peak.right(), 0.0f);
    EXPECT_GT (state.smoothedScore.right(), 0.0f);
}

TEST (ReverbTailSuppressor, LowersADarkTailMoreWhenDecorrelatedButPassesTheOnset)
{
    // Energy kept in the first millisecond and in the tail after 100 ms, for a side
    // ratio of 0 (mono-like) and 1 (fully decorrelated stereo).
    const auto keptEnergy = [] (float sideRatio)
    {
        const RateCoefficients rate (48000.0);
        ReverbTailSuppressor suppressor;
        const auto coefficients = ReverbTailSuppressor::Coefficients::make (1.0f, rate);
        const auto input = decayingNoise (48000, 2, true);
        double onsetIn = 0, onsetOut = 0, tailIn = 0, tailOut = 0;
        for (size_t n = 0; n < input.size(); ++n)
        {
            const float y = suppressor.processSample ({ input[n], 0.0f }, sideRatio, coefficients).left();
            EXPECT_TRUE (std::isfinite (y));
            if (n < 48)
            {
                onsetIn += double (input[n]) * input[n];
                onsetOut += double (y) * y;
            }
            else if (n >= 4800)
            {
                tailIn += double (input[n]) * input[n];
                tailOut += double (y) * y;
            }
        }
        return std::pair<double, double> { onsetOut / onsetIn, tailOut / tailIn };
    };

    const auto [onsetMono, tailMono] = keptEnergy (0.0f);
    const auto [onsetWide, tailWide] = keptEnergy (1.0f);
    EXPECT_GT (onsetMono, 0.99);
    EXPECT_GT (onsetWide, 0.97);
    EXPECT_LT (tailMono, 0.97);
    EXPECT_LT (tailWide, tailMono - 0.05);
}

TEST (ReverbTailSuppressor, ChannelsKeepSeparateStates)
{
    // The same left input beside two different right inputs: the left output may not
    // change by a single bit.
    const RateCoefficients rate (44100.0);
    ReverbTailSuppressor first, second;
    const auto coefficients = ReverbTailSuppressor::Coefficients::make (0.7f, rate);

    const auto left = decayingNoise (2000, 3);
    const auto firstRight = decayingNoise (2000, 4, true);
    const auto secondRight = decayingNoise (2000, 5);
    bool rightsDiffer = false;
    for (size_t n = 0; n < left.size(); ++n)
    {
        const auto a = first.processSample ({ left[n], firstRight[n] }, 0.2f, coefficients);
        const auto b = second.processSample ({ left[n], secondRight[n] }, 0.2f, coefficients);
        ASSERT_EQ (a.left(), b.left()) << n;
        rightsDiffer = rightsDiffer || a.right() != b.right();
    }
    EXPECT_TRUE (rightsDiffer);
    EXPECT_EQ (first.getState().smoothedScore.left(), second.getState().smoothedScore.left());
    EXPECT_NE (first.getState().smoothedScore.right(), second.getState().smoothedScore.right());
}
