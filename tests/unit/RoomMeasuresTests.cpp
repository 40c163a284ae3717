#include "RoomMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
// Gaussian noise whose level falls 60 dB in t60 seconds, over independent Gaussian
// noise at floorDb below the decay's start. The decay is the same whatever the floor.
std::vector<float> decayingNoise (double sampleRate, double t60, double seconds, unsigned seed, double floorDb = -1000.0)
{
    std::mt19937 random (seed), floorRandom (seed + 1000);
    std::normal_distribution<double> gaussian;
    const double floorAmplitude = std::pow (10.0, floorDb / 20.0);
    std::vector<float> samples (static_cast<size_t> (seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double decay = std::pow (10.0, -3.0 * static_cast<double> (i) / sampleRate / t60);
        samples[i] = static_cast<float> (decay * gaussian (random) + floorAmplitude * gaussian (floorRandom));
    }
    return samples;
}

// Gaussian noise through eight one-pole low-passes at cutoffHz, or through the eight
// matching high-passes, falling 60 dB in t60 seconds.
std::vector<float> shapedDecay (double sampleRate, double t60, int length, double cutoffHz, bool highPass, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gaussian;
    const double coefficient = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * cutoffHz / sampleRate);
    double lowPassed[8] = {};
    std::vector<float> samples (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        double x = gaussian (random);
        for (auto& state : lowPassed)
        {
            state += coefficient * (x - state);
            x = highPass ? x - state : state;
        }
        samples[static_cast<size_t> (i)] = static_cast<float> (x * std::pow (10.0, -3.0 * i / sampleRate / t60));
    }
    return samples;
}

std::vector<float> gaussianNoise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> gaussian;
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& x : samples)
        x = gaussian (random);
    return samples;
}

double relativeError (double measured, double expected) { return (measured - expected) / expected; }
} // namespace

TEST (RoomMeasures, T30OfDecayingNoiseIsItsReverberationTimeInEveryBand)
{
    // A single noise decay scatters its T30 by a few per cent in a narrow band (about 4 %
    // at 500 Hz for 0.3 s, 2 % for 2.5 s), so each figure is the mean of enough decays
    // to bring that under 1.7 %: an error of 5 % is then the estimator's own.
    const struct
    {
        double t60;
        unsigned decays;
    } cases[] = { { 0.3, 8 }, { 1.0, 4 }, { 2.5, 2 } };
    const double bands[] = { 500.0, 1000.0, 4000.0 };
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            double sums[3] = {};
            for (unsigned seed = 0; seed < c.decays; ++seed)
            {
                // 66 dB of decay and no floor.
                const auto ir = decayingNoise (sampleRate, c.t60, 1.1 * c.t60, seed);
                for (size_t b = 0; b < 3; ++b)
                    sums[b] += RoomMeasures::t30Seconds (ir, sampleRate, bands[b]);
            }
            for (size_t b = 0; b < 3; ++b)
            {
                const double t30 = sums[b] / c.decays;
                EXPECT_NEAR (relativeError (t30, c.t60), 0.0, 0.05)
                    << sampleRate << " Hz, T60 " << c.t60 << " s, " << bands[b] << " Hz band: T30 " << t30 << " s";
            }
        }
    }
}

TEST (RoomMeasures, T30OfAShortDecayIsNotLengthenedByTheBandFilter)
{
    // A tone in the band dying away has an exact T60. The band filter rings for about
    // 50 ms at 125 Hz: run one way only, it adds 10 % to the first case.
    const double sampleRate = 48000.0;
    const struct
    {
        double band, t60;
    } cases[] = { { 125.0, 0.05 }, { 500.0, 0.02 }, { 4000.0, 0.01 } };
    for (const auto& c : cases)
    {
        std::vector<float> ir (static_cast<size_t> (0.3 * sampleRate));
        for (size_t i = 0; i < ir.size(); ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            ir[i] = static_cast<float> (std::pow (10.0, -3.0 * t / c.t60)
                                        * std::sin (2.0 * 3.14159265358979323846 * c.band * t + 0.3));
        }
        const double t30 = RoomMeasures::t30Seconds (ir, sampleRate, c.band);
        EXPECT_NEAR (relativeError (t30, c.t60), 0.0, 0.05) << c.band << " Hz band: T30 " << t30 << " s";
    }
}

TEST (RoomMeasures, T30OfEachBandFollowsItsOwnDecay)
{
    // Dark noise dying in 1.5 s under bright noise dying in 0.5 s: a band that hears the
    // other one's energy reports a time between the two, where each alone gives its own.
    const double sampleRate = 48000.0;
    const int length = static_cast<int> (2.25 * sampleRate);
    const auto dark = shapedDecay (sampleRate, 1.5, length, 800.0, false, 11);
    const auto bright = shapedDecay (sampleRate, 0.5, length, 3000.0, true, 12);
    std::vector<float> both (dark.size());
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = dark[i] + bright[i];

    const struct
    {
        double band, t60;
        const std::vector<float>& own;
    } cases[] = { { 500.0, 1.5, dark }, { 4000.0, 0.5, bright } };
    for (const auto& c : cases)
    {
        const double alone = RoomMeasures::t30Seconds (c.own, sampleRate, c.band);
        const double mixed = RoomMeasures::t30Seconds (both, sampleRate, c.band);
        EXPECT_NEAR (relativeError (alone, c.t60), 0.0, 0.1) << c.band << " Hz band alone: T30 " << alone << " s";
        EXPECT_NEAR (relativeError (mixed, alone), 0.0, 0.01) << c.band << " Hz band mixed: T30 " << mixed << " s";
    }
}

TEST (RoomMeasures, T30IgnoresTheNoiseFloorAndRefusesTooShallowADecay)
{
    // Each decay is measured against the very same decay without a floor.
    const double sampleRate = 48000.0;
    const struct
    {
        double t60, floorDb, seconds;
        bool measurable;
    } cases[] = {
        { 0.3, -80.0, 1.4, true },                                // a second of floor after the decay reaches it
        { 1.0, -80.0, 2.4, true },    { 0.3, -50.0, 1.3, true },  // integrated, this floor would bend the curve above -35 dB
        { 1.0, -50.0, 1.9, true },    { 1.0, -40.0, 1.7, false }, // the floor is less than 10 dB under the fit's end
        { 2.5, -1000.0, 1.0, false },                             // only 24 dB of decay
    };
    for (const auto& c : cases)
    {
        const auto ir = decayingNoise (sampleRate, c.t60, c.seconds, 3, c.floorDb);
        const auto clean = decayingNoise (sampleRate, c.t60, c.seconds, 3);
        for (const double band : { 500.0, 4000.0 })
        {
            const double t30 = RoomMeasures::t30Seconds (ir, sampleRate, band);
            const auto what = ::testing::Message()
                << "T60 " << c.t60 << " s, floor " << c.floorDb << " dB, " << band << " Hz band: T30 " << t30 << " s";
            if (c.measurable)
                EXPECT_NEAR (relativeError (t30, RoomMeasures::t30Seconds (clean, sampleRate, band)), 0.0, 0.02) << what;
            else
                EXPECT_TRUE (std::isnan (t30)) << what;
        }
    }
}

TEST (RoomMeasures, DirectToReverberantRatioSplitsAtTwoAndAHalfMilliseconds)
{
    const double sampleRate = 48000.0; // 2.5 ms is 120 samples
    const int impulseAt = 1000;
    std::vector<float> ir (static_cast<size_t> (sampleRate * 0.2), 0.0f);
    ir[impulseAt] = 1.0f;
    // A burst 50 ms later.
    const auto burst = gaussianNoise (480, 5);
    double burstEnergy = 0.0;
    for (size_t i = 0; i < burst.size(); ++i)
    {
        ir[static_cast<size_t> (impulseAt + 2400) + i] = 0.1f * burst[i];
        burstEnergy += static_cast<double> (0.1f * burst[i]) * static_cast<double> (0.1f * burst[i]);
    }
    ASSERT_GT (burstEnergy, 0.0);

    const struct
    {
        int offset;
        bool direct;
    } extras[] = { { 0, true }, { 120, true }, { -120, true }, { 121, false }, { -121, false } };
    for (const auto& extra : extras)
    {
        auto withExtra = ir;
        const float amplitude = 0.5f; // quieter than the impulse, so the impulse stays the peak
        if (extra.offset != 0)
            withExtra[static_cast<size_t> (impulseAt + extra.offset)] = amplitude;
        const double extraEnergy = extra.offset != 0 ? 0.25 : 0.0;
        const double expected = extra.direct ? 10.0 * std::log10 ((1.0 + extraEnergy) / burstEnergy)
                                             : 10.0 * std::log10 (1.0 / (burstEnergy + extraEnergy));
        EXPECT_NEAR (RoomMeasures::directToReverberantDb (withExtra, sampleRate), expected, 1.0e-9) << "offset " << extra.offset;
    }

    std::vector<float> lone (1000, 0.0f);
    lone[500] = -1.0f;
    EXPECT_GE (RoomMeasures::directToReverberantDb (lone, sampleRate), 300.0) << "nothing reverberant";
}

TEST (RoomMeasures, EchoDensitySeparatesNoiseFromIsolatedReflections)
{
    const double sampleRate = 48000.0;
    const int tenMs = 480;

    // At 96 kHz a 20 ms window scatters the density of noise by 0.025, so 0.9 to 1.1
    // holds everywhere; at 48 kHz it is 0.037.
    const double fineRate = 96000.0;
    const auto noise = gaussianNoise (static_cast<int> (fineRate), 21);
    const auto noiseProfile = RoomMeasures::echoDensityProfile (noise, fineRate, 20.0, 16);
    ASSERT_EQ (noiseProfile.size(), noise.size() / 16);
    double lowest = 10.0, highest = 0.0, sum = 0.0;
    for (const auto& point : noiseProfile)
    {
        lowest = std::min (lowest, point.density);
        highest = std::max (highest, point.density);
        sum += point.density;
    }
    EXPECT_GE (lowest, 0.9);
    EXPECT_LE (highest, 1.1);
    EXPECT_NEAR (sum / static_cast<double> (noiseProfile.size()), 1.0, 0.02);
    EXPECT_DOUBLE_EQ (noiseProfile[3].seconds, 48.0 / fineRate);

    // One reflection every 10 ms with random signs.
    std::vector<float> sparse (static_cast<size_t> (sampleRate / 2), 0.0f);
    const auto signs = gaussianNoise (static_cast<int> (sparse.size()) / tenMs, 22);
    for (size_t k = 0; k < signs.size(); ++k)
        sparse[k * tenMs] = signs[k] < 0.0f ? -1.0f : 1.0f;
    double sparseHighest = 0.0;
    for (const auto& point : RoomMeasures::echoDensityProfile (sparse, sampleRate))
        sparseHighest = std::max (sparseHighest, point.density);
    EXPECT_LT (sparseHighest, 0.5);

    // The same reflections for 50 ms, then noise.
    std::vector<float> becomingDense (sparse.begin(), sparse.begin() + 5 * tenMs);
    const auto tail = gaussianNoise (10 * tenMs, 23);
    becomingDense.insert (becomingDense.end(), tail.begin(), tail.end());
    const double dense = RoomMeasures::secondsUntilEchoDensity (becomingDense, sampleRate, 0.9, 0);
    EXPECT_GE (dense, 0.05);
    EXPECT_LE (dense, 0.07);
    // Times count from the start of the response, not from fromSample.
    EXPECT_DOUBLE_EQ (RoomMeasures::secondsUntilEchoDensity (becomingDense, sampleRate, 0.5, 6 * tenMs), 0.06);
    EXPECT_TRUE (std::isinf (RoomMeasures::secondsUntilEchoDensity (sparse, sampleRate, 0.9, 0)));
}

TEST (RoomMeasures, InterchannelCorrelationFindsTheBestLagAndIgnoresSign)
{
    const double sampleRate = 48000.0;
    const int length = static_cast<int> (sampleRate);
    const auto left = gaussianNoise (length, 31);
    const auto other = gaussianNoise (length, 32);
    const int halfMs = 24;

    std::vector<float> delayed (left.size(), 0.0f), negated (left.size()), firstHalfShared (other);
    std::copy (left.begin(), left.end() - halfMs, delayed.begin() + halfMs);
    for (size_t i = 0; i < left.size(); ++i)
        negated[i] = -left[i];
    std::copy (left.begin(), left.begin() + length / 2, firstHalfShared.begin());

    const struct
    {
        const char* what;
        const std::vector<float>& right;
        int fromSample;
        double maxLagMs, low, high;
    } cases[] = {
        { "identical", left, 0, 1.0, 1.0 - 1.0e-12, 1.0 + 1.0e-12 },
        { "delayed 0.5 ms", delayed, 0, 1.0, 0.99, 1.0 },
        { "delayed beyond the lags searched", delayed, 0, 0.25, 0.0, 0.05 },
        { "negated", negated, 0, 1.0, 1.0 - 1.0e-12, 1.0 + 1.0e-12 },
        { "independent", other, 0, 1.0, 0.0, 0.05 },
        { "shared only before fromSample", firstHalfShared, length / 2, 1.0, 0.0, 0.05 },
        { "shared for half of the range", firstHalfShared, 0, 1.0, 0.45, 0.55 },
    };
    for (const auto& c : cases)
    {
        const double correlation = RoomMeasures::interchannelCorrelation (left, c.right, sampleRate, c.fromSample, c.maxLagMs);
        EXPECT_GE (correlation, c.low) << c.what;
        EXPECT_LE (correlation, c.high) << c.what;
    }
}
