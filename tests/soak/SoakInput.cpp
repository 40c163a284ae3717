/*
 * Fixes the tone, swell and click rates from the seed, then computes each sample from a running
 * position. The position and the noise state carry over between fills, so a call continues where
 * the last one ended. Noise is drawn per channel, so a different channel count changes the noise
 * that follows.
 */
#include "SoakInput.h"

#include <cmath>

namespace
{
constexpr double toneLevel = 0.3;
constexpr double clickLevel = 0.6;
constexpr double clickDecaySamples = 60.0;
constexpr float noiseLevel = 0.02f;
} // namespace

// The added one gives seed 0 a nonzero state; xorshift would stay at zero.
SoakInput::SoakInput (std::uint32_t seed) : noiseState (seed * 2654435761u + 1u)
{
    // Tones from 110 Hz to about 1 kHz, a swell of 0.3 to 1.3 Hz, a click every 0.2 to 0.6 s.
    toneHz[0] = 110.0 * (1.0 + (double) (seed % 9));
    toneHz[1] = toneHz[0] * 1.25;
    swellHz = 0.3 + 0.1 * (double) (seed % 11);
    clickPeriodSamples = (std::int64_t) (sampleRate * (0.2 + 0.05 * (double) (seed % 9)));
}

float SoakInput::nextNoise() noexcept
{
    // xorshift32, uniform in [-1, 1).
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (float) ((double) noiseState / 2147483648.0 - 1.0);
}

void SoakInput::fill (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const double t = (double) position / sampleRate;
        // Swings between 0.1 and 1.0, so a sample stays within 0.3 + 0.6 + 0.02 = 0.92.
        const double swell = 0.55 + 0.45 * std::sin (juce::MathConstants<double>::twoPi * swellHz * t);
        const auto sinceClick = position % clickPeriodSamples;
        // At 400 samples the click is down to about 0.0008, well below the noise level.
        const double click = sinceClick < 400 ? clickLevel * std::exp (-(double) sinceClick / clickDecaySamples) : 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            // toneHz holds two entries, so channels must not exceed 2.
            const double tone = toneLevel * swell * std::sin (juce::MathConstants<double>::twoPi * toneHz[ch] * t);
            buffer.setSample (ch, i, (float) (tone + (ch == 0 ? click : -click)) + noiseLevel * nextNoise());
        }
    }
}
