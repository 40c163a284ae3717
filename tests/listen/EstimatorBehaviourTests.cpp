// What the estimator must do whatever its model: ignore the gain and the start, take
// any rate and either channel count, refuse what cannot tell a distance, and be quick.
#include "listen/EstimatorModel.h"
#include "listen/ListenFixtures.h"
#include "listen/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace quillaro::listen::test
{
namespace
{
using Kind = SyntheticSources::Kind;
using Verdict = DistanceEstimator::Verdict;

struct Recording
{
    const char* name;
    std::uint64_t seed;
    Kind kind;
    double distanceMetres, rt60Seconds;
};

// SameInputSameEstimate picks recordings[1] by position, so reordering the table changes what it
// checks. Three other tests run through all four entries.
const Recording recordings[] {
    { "near pluck, dead room", 71, Kind::pluck, 0.4, 0.25 },
    { "mid hit, medium room", 72, Kind::hit, 2.5, 0.8 },
    { "far tone, hall", 73, Kind::tone, 10.0, 1.8 },
    { "mid tone, dead room", 74, Kind::tone, 3.0, 0.3 },
};

TEST (EstimatorBehaviour, GainOfTwentyDecibelsEitherWayMovesNoEstimateMoreThanTwoPercent)
{
    for (const auto& r : recordings)
    {
        const auto clip = makeClip (r.seed, r.kind, r.distanceMetres, r.rt60Seconds);
        const auto reference = estimateMono (clip.samples);
        ASSERT_TRUE (reference.ok()) << r.name;
        for (double gainDb : { -20.0, -7.5, 6.0, 20.0 })
        {
            // scaled takes its vector by value, so clip.samples stays as it was and the gains do
            // not build up: -20 dB is a tenth of the original, 20 dB ten times it.
            const auto e = estimateMono (scaled (clip.samples, gainDb));
            ASSERT_TRUE (e.ok()) << r.name << " at " << gainDb << " dB";
            EXPECT_NEAR (e.metres / reference.metres, 1.0, 0.02) << r.name << " at " << gainDb << " dB";
        }
    }
}

TEST (EstimatorBehaviour, WhereTheRecordingStartsHardlyMatters)
{
    for (const auto& r : recordings)
    {
        const auto clip = makeClip (r.seed, r.kind, r.distanceMetres, r.rt60Seconds);
        const auto reference = estimateMono (clip.samples);
        // The same recording started 0.3 s later, and with 0.7 s more of its own noise before it.
        std::vector<float> later (clip.samples.begin() + (long) (0.3 * clipRate), clip.samples.end());
        // The copy only gives the vector its 0.7 s length; the loop below overwrites all of it
        // with noise before the whole clip is appended.
        std::vector<float> earlier (clip.samples.begin(), clip.samples.begin() + (long) (0.7 * clipRate));
        Random random (r.seed);
        // Gain and noise level are both in dB, so they add before the conversion: -6 and -54 dB
        // would make a factor of 10^(-60 / 20) = 0.001.
        const double noiseRms = 0.1 * std::pow (10.0, (clip.gainDb + clip.noiseDb) / 20.0) * 1.4;
        for (auto& x : earlier)
            x = (float) (noiseRms * random.gaussian());
        earlier.insert (earlier.end(), clip.samples.begin(), clip.samples.end());

        for (const auto* shifted : { &later, &earlier })
        {
            const auto e = estimateMono (*shifted);
            ASSERT_TRUE (e.ok()) << r.name;
            // The absolute log2 treats too near and too far alike: the ratio may lie between 0.8
            // and 1.25.
            EXPECT_LT (std::abs (std::log2 (e.metres / reference.metres)), std::log2 (1.25)) << r.name;
        }
    }
}

TEST (EstimatorBehaviour, AnySampleRateAndStereoHearTheSameDistance)
{
    for (const auto& r : recordings)
    {
        const auto clip = makeClip (r.seed, r.kind, r.distanceMetres, r.rt60Seconds);
        const auto reference = estimateMono (clip.samples);

        // Both channels alike: exactly the mono estimate.
        const float* pair[] { clip.samples.data(), clip.samples.data() };
        const auto stereo = DistanceEstimator::estimate (pair, 2, (int) clip.samples.size(), clipRate);
        EXPECT_EQ (stereo.metres, reference.metres) << r.name;

        for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        {
            // The new rate has to go to estimateMono too: its default is clipRate, and a clip
            // resampled to another rate would then be read with the wrong time scale.
            const auto e = estimateMono (Resampler::resample (clip.samples, clipRate, rate), rate);
            ASSERT_TRUE (e.ok()) << r.name << " at " << rate << " Hz";
            EXPECT_LT (std::abs (std::log2 (e.metres / reference.metres)), std::log2 (1.15)) << r.name << " at " << rate << " Hz";
        }
    }
}

TEST (EstimatorBehaviour, ConversionIsTheSameWhetherTheRatesAreWholeHertzOrNot)
{
    // Rates in whole hertz take their weights from a table worked out once per phase; any
    // other rate works them out for every output sample. A hair's difference in rate must
    // not show.
    const auto clip = makeClip (75, Kind::hit, 2.0, 0.6);
    const struct
    {
        double from, to;
        Resampler::Band band;
    } cases[] {
        { 16000.0, 44100.0, Resampler::Band::wide },    { 16000.0, 22050.0, Resampler::Band::wide },
        { 48000.0, 16000.0, Resampler::Band::analysis }, { 44100.0, 16000.0, Resampler::Band::analysis },
        { 16000.0, 16000.0, Resampler::Band::analysis },
    };
    for (const auto& c : cases)
    {
        const auto input = Resampler::resample (clip.samples, clipRate, c.from);
        const auto whole = Resampler::resample (input, c.from, c.to, c.band);
        // The factor turns 16000 Hz into 16000.000000016 Hz, no longer a whole number, which sends
        // the same input down the other path. Over 100000 samples the two read positions drift
        // apart by only 1e-7 of a sample, so the outputs can be compared one by one.
        const auto nearby = Resampler::resample (input, c.from * (1.0 + 1e-12), c.to, c.band);
        ASSERT_NEAR ((double) whole.size(), (double) input.size() * c.to / c.from, 1.0) << c.from << " to " << c.to;
        ASSERT_NEAR ((double) nearby.size(), (double) whole.size(), 1.0) << c.from << " to " << c.to;
        float peak = 0.0f, worst = 0.0f;
        // Rounding may make the two outputs differ by one sample in length, so only their common
        // part is compared.
        for (size_t i = 0; i < std::min (whole.size(), nearby.size()); ++i)
        {
            peak = std::max (peak, std::abs (whole[i]));
            worst = std::max (worst, std::abs (whole[i] - nearby[i]));
        }
        // The bound on the difference is relative to the peak, so the peak must first show that a
        // real signal came through.
        EXPECT_GT (peak, 0.01f) << c.from << " to " << c.to;
        EXPECT_LT (worst, 1e-5f * peak) << c.from << " to " << c.to;
    }
}

TEST (EstimatorBehaviour, ShippedModelReadsTheFeaturesAsMeasured)
{
    // A change to the measurement needs a model trained on it: its networks would read
    // other values at the same places and still give numbers.
    const auto& model = EstimatorModel::trained();
    // This ties the model's input size to count(), and the last check ties count() to what
    // measure() returns for a real clip, so the three have to change together.
    EXPECT_EQ (model.numFeatures, DistanceFeatures::count()) << "run tools/listen/regenerate-model.sh";
    const auto clip = makeClip (79, Kind::hit, 1.0, 0.5);
    const float* channels[] { clip.samples.data() };
    EXPECT_EQ ((int) DistanceEstimator::measure (channels, 1, (int) clip.samples.size(), clipRate).values.size(),
               DistanceFeatures::count());
}

TEST (EstimatorBehaviour, SameInputSameEstimate)
{
    const auto& r = recordings[1];
    const auto clip = makeClip (r.seed, r.kind, r.distanceMetres, r.rt60Seconds);
    const auto a = estimateMono (clip.samples), b = estimateMono (clip.samples);
    // Equality is exact, so state left over from the first call shows up here if it alters the
    // second result at all.
    EXPECT_EQ (a.metres, b.metres);
    EXPECT_EQ (a.lowMetres, b.lowMetres);
    EXPECT_EQ (a.highMetres, b.highMetres);
}

// Gaussian noise at clipRate, the same for the same seed. White noise has the level `rms`; pink
// noise sums three one-pole low-passes, whose states carry over from sample to sample, and some of
// the white input. For draws of unit variance that sum settles near an rms of 3, so the factor
// 0.25 leaves pink noise at about 0.75 times `rms`.
std::vector<float> noise (double seconds, double rms, bool pink, std::uint64_t seed)
{
    Random random (seed);
    std::vector<float> out ((size_t) (seconds * clipRate));
    double b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : out)
    {
        const double w = random.gaussian();
        if (! pink)
        {
            x = (float) (rms * w);
            continue;
        }
        // Paul Kellet's economical pink filter.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        x = (float) (rms * (b0 + b1 + b2 + w * 0.1848) * 0.25);
    }
    return out;
}

TEST (EstimatorBehaviour, RefusesWhatCannotTellADistance)
{
    const auto clip = makeClip (77, Kind::hit, 2.0, 0.6);
    const std::vector<float> halfSecond (clip.samples.begin() + (long) (clip.samples.size() / 3),
                                         clip.samples.begin() + (long) (clip.samples.size() / 3 + clipRate / 2));
    // One short hit in 5 s of quiet room noise: too little sound to judge.
    auto lonelyHit = noise (5.0, 1e-4, false, 5);
    // 200 samples of alternating sign from 2 s on, decaying by a factor of e every 40 samples: the
    // size falls from 0.5 to about 0.0035, still well above the noise at 1e-4.
    for (int i = 0; i < 200; ++i)
        lonelyHit[(size_t) (2 * clipRate) + (size_t) i] += (float) (0.5 * std::exp (-i / 40.0) * (i % 2 ? 1 : -1));
    auto notFinite = std::vector<float> ((size_t) (4 * clipRate), std::numeric_limits<float>::quiet_NaN());

    const struct
    {
        const char* name;
        std::vector<float> samples;
        Verdict expected;
    } cases[] {
        { "digital silence", std::vector<float> ((size_t) (5 * clipRate), 0.0f), Verdict::silence },
        { "silence below -120 dB", noise (5.0, 1e-7, false, 1), Verdict::silence },
        { "not a number", notFinite, Verdict::silence },
        { "white noise", noise (5.0, 0.1, false, 2), Verdict::noiseOnly },
        { "pink noise", noise (8.0, 0.3, true, 3), Verdict::noiseOnly },
        { "quiet pink noise", noise (5.0, 1e-4, true, 4), Verdict::noiseOnly },
        { "half a second of sound", halfSecond, Verdict::tooShort },
        { "one short hit", lonelyHit, Verdict::tooShort },
        { "nothing at all", {}, Verdict::tooShort },
    };
    for (const auto& c : cases)
    {
        // For the empty entry the pointer may be null and the length is 0, so estimate() has to
        // judge the length before it reads a sample.
        const auto e = estimateMono (c.samples);
        EXPECT_EQ ((int) e.verdict, (int) c.expected) << c.name;
        EXPECT_FALSE (e.ok()) << c.name;
        EXPECT_STRNE (e.reason(), "") << c.name;
    }
}

TEST (EstimatorBehaviour, TenSecondsOfStereoAt48kHzTakeWellUnderOneSecond)
{
#if QUILLARO_LISTEN_CHECK_SPEED
    const auto clip = makeClip (78, Kind::pluck, 3.0, 0.9, 10.0);
    auto left = Resampler::resample (clip.samples, clipRate, 48000.0);
    // Resampling may give a few more or fewer samples; this makes exactly 480000, cutting the end
    // or padding it with zeros.
    left.resize ((size_t) (10 * 48000.0));
    auto right = scaled (left, -3.0);
    const float* channels[] { left.data(), right.data() };
    // The clock starts after the material is made and converted, so the limit of 0.5 s covers the
    // estimate alone, 20 times faster than the 10 s take to play.
    const auto start = std::chrono::steady_clock::now();
    const auto e = DistanceEstimator::estimate (channels, 2, (int) left.size(), 48000.0);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE (e.ok());
    EXPECT_LT (seconds, 0.5);
    std::printf ("10 s of 48 kHz stereo analysed in %.3f s\n", seconds);
#else
    GTEST_SKIP() << "timing means nothing in an instrumented build";
#endif
}
} // namespace
} // namespace quillaro::listen::test
