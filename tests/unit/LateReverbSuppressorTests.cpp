#include "dsp/LateReverbSuppressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = 48000.0;
constexpr int burstSamples = 7200;   // 150 ms of sound
constexpr int periodSamples = 43200; // then 750 ms of pause

// Bursts of noise with sharp onsets and offsets, each followed by a room's late field: noise
// falling by 60 dB in t60 seconds from 10 dB under the burst (none when t60 is 0), over a floor
// of noise 80 dB down. inTail marks the samples from 50 ms after a burst ends to the next.
struct Take
{
    std::vector<float> samples;
    std::vector<bool> inTail;
};

Take makeTake (double t60, int bursts, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> gaussian (0.0f, 1.0f);
    Take take;
    for (int b = 0; b < bursts; ++b)
        for (int n = 0; n < periodSamples; ++n)
        {
            float x = 1.0e-4f * gaussian (random);
            if (n < burstSamples)
                x += 0.3f * gaussian (random);
            else if (t60 > 0.0)
                x += 0.3f * std::pow (10.0f, -0.5f - 3.0f * static_cast<float> ((n - burstSamples) / (rate * t60)))
                    * gaussian (random);
            take.samples.push_back (x);
            take.inTail.push_back (n >= burstSamples + 2400);
        }
    return take;
}

struct Rendered
{
    std::vector<float> samples;
    float decaySeconds;
};

Rendered suppress (const std::vector<float>& input, float amount)
{
    LateReverbSuppressor suppressor;
    const auto coefficients = LateReverbSuppressor::Coefficients::make (amount, RateCoefficients (rate));
    Rendered out { std::vector<float> (input.size()), 0.0f };
    for (size_t n = 0; n < input.size(); ++n)
        out.samples[n] = suppressor.processSample ({ input[n], input[n] }, coefficients).left();
    out.decaySeconds = suppressor.decaySeconds();
    return out;
}

// Energy of the tails and of the bursts' first 50 ms, from the given burst on.
struct Energies
{
    double tail = 0.0, onset = 0.0;
};

Energies energiesOf (const std::vector<float>& samples, const Take& take, int fromBurst)
{
    Energies e;
    for (size_t n = static_cast<size_t> (fromBurst) * periodSamples; n < samples.size(); ++n)
    {
        const double energy = static_cast<double> (samples[n]) * samples[n];
        if (take.inTail[n])
            e.tail += energy;
        else if (static_cast<int> (n % periodSamples) < 2400)
            e.onset += energy;
    }
    return e;
}

double decibels (double ratio) { return 10.0 * std::log10 (ratio); }
} // namespace

TEST (LateReverbSuppressor, HearsTheRoomsDecayAndTakesItsLateFieldOut)
{
    for (const double t60 : { 0.6, 1.0, 2.0 })
    {
        SCOPED_TRACE (testing::Message() << "T60 " << t60 << " s");
        const auto take = makeTake (t60, 10, 7);
        const auto out = suppress (take.samples, 1.0f);
        // The lower third of the falls, each fitted past its first 50 ms.
        EXPECT_NEAR (out.decaySeconds, t60, 0.2 * t60);

        // Past the first falls, which the estimate needs: the late field goes far down, the
        // onsets pass.
        const auto in = energiesOf (take.samples, take, 3);
        const auto suppressed = energiesOf (out.samples, take, 3);
        EXPECT_LT (decibels (suppressed.tail / in.tail), -10.0);
        EXPECT_GT (decibels (suppressed.onset / in.onset), -1.0);
    }
}

TEST (LateReverbSuppressor, ADrySourceFallsFastAndPassesAsItWas)
{
    const auto take = makeTake (0.0, 10, 8);
    const auto out = suppress (take.samples, 1.0f);
    EXPECT_LT (out.decaySeconds, 0.35f);
    // The bands add back up to the input: what differs is rounding alone.
    double difference = 0.0, energy = 0.0;
    for (size_t n = 0; n < take.samples.size(); ++n)
    {
        difference += std::pow (static_cast<double> (out.samples[n]) - take.samples[n], 2.0);
        energy += static_cast<double> (take.samples[n]) * take.samples[n];
    }
    EXPECT_LT (decibels (difference / energy), -100.0);
}

TEST (LateReverbSuppressor, SilenceAfterSoundComesOutAsExactZeros)
{
    auto input = makeTake (1.0, 4, 9).samples;
    const size_t sounding = input.size();
    input.resize (sounding + static_cast<size_t> (60.0 * rate), 0.0f);
    const auto out = suppress (input, 1.0f);
    // The filters' ringing dies out within the first seconds; from then on nothing is left,
    // not even a denormal.
    for (size_t n = sounding + static_cast<size_t> (10.0 * rate); n < out.samples.size(); ++n)
        ASSERT_EQ (std::fpclassify (out.samples[n]), FP_ZERO) << n;
}
