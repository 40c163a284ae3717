// The estimator on a small fixed set of simulated recordings: synthetic sources at
// distances from 0.3 to 12 m in a dead, a medium and a reverberant room.
#include "listen/ListenFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillaro::listen::test
{
namespace
{
// Runs the distance estimator over a fixed grid of simulated clips and holds the results to
// accuracy floors. The suite set-up simulates and estimates each combination of room, distance and
// source kind, 45 in all, and keeps them in one static list. The tests only read that list,
// directly or through helpers that reduce it to a hit share or a median, so they can run in any
// order.
struct Case
{
    double distanceMetres, rt60Seconds;
    SyntheticSources::Kind kind;
    DistanceEstimator::Estimate estimate;
};

constexpr double distances[] { 0.3, 0.8, 2.0, 5.0, 12.0 };
constexpr double rooms[] { 0.25, 0.7, 1.6 };

class EstimatorAccuracy : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The seed climbs by one per clip, 9100 to 9144, so a value inserted into the middle of a
        // grid reseeds the clips after it and can shift the measured shares.
        std::uint64_t seed = 9100;
        for (double rt60 : rooms)
            for (double distance : distances)
                for (auto kind : { SyntheticSources::Kind::pluck, SyntheticSources::Kind::hit, SyntheticSources::Kind::tone })
                {
                    const auto clip = makeClip (seed++, kind, distance, rt60);
                    cases.push_back ({ clip.distanceMetres, rt60, kind, estimateMono (clip.samples) });
                }
    }

    // The bound is symmetric as a ratio: with factor 2, a source at 2 m passes from 1 to 4 m. A
    // failed estimate stays in the divisor, so it lowers the share.
    static double shareWithin (double factor)
    {
        const auto n = std::count_if (cases.begin(), cases.end(), [factor] (const Case& c) {
            const double ratio = c.estimate.metres / c.distanceMetres;
            return c.estimate.ok() && ratio <= factor && ratio >= 1.0 / factor;
        });
        return (double) n / (double) cases.size();
    }

    static double medianLog2Estimate (double distanceMetres)
    {
        std::vector<double> logs;
        // 0.2 octaves is a factor of about 1.15, while the closest grid distances, 5 and 12 m, lie
        // 1.26 octaves apart, so no clip matches two of them.
        for (const auto& c : cases)
            if (std::abs (std::log2 (c.distanceMetres / distanceMetres)) < 0.2 && c.estimate.ok())
                logs.push_back (std::log2 (c.estimate.metres));
        std::sort (logs.begin(), logs.end());
        // Nine estimates give the fifth in order; none at all gives 0.0, which reads as 1 m.
        return logs.empty() ? 0.0 : logs[logs.size() / 2];
    }

    static inline std::vector<Case> cases;
};

TEST_F (EstimatorAccuracy, EstimatesEveryRecordingOfTheSet)
{
    for (const auto& c : cases)
        EXPECT_TRUE (c.estimate.ok()) << c.distanceMetres << " m, RT60 " << c.rt60Seconds << " s: " << c.estimate.reason();
}

TEST_F (EstimatorAccuracy, MostEstimatesLieWithinAFactorOfTwo)
{
    // Always guessing 2 m would put 3 of the 5 distances within a factor of 2 at best
    // only by luck of the grid; the floors sit below what the trained model reaches.
    std::printf ("fixed set: %.0f %% within a factor 1.5, %.0f %% within a factor 2\n", 100.0 * shareWithin (1.5),
                 100.0 * shareWithin (2.0));
    EXPECT_GE (shareWithin (2.0), 0.6);
    EXPECT_GE (shareWithin (1.5), 0.35);
}

TEST_F (EstimatorAccuracy, FartherRecordingsAreHeardFarther)
{
    double previous = -10.0;
    for (double d : distances)
    {
        const double median = medianLog2Estimate (d);
        EXPECT_GT (median, previous) << "at " << d << " m";
        previous = median;
    }
    // Three octaves: the 12 m median must be more than 8 times the 0.3 m one.
    EXPECT_GT (medianLog2Estimate (12.0) - medianLog2Estimate (0.3), 3.0) << "in octaves, of 5.3 true";
}

TEST_F (EstimatorAccuracy, RangesHoldTheEstimateAndMostTrueDistances)
{
    int covered = 0;
    for (const auto& c : cases)
    {
        const auto& e = c.estimate;
        EXPECT_LE (e.lowMetres, e.metres);
        EXPECT_GE (e.highMetres, e.metres);
        EXPECT_GE (e.lowMetres, DistanceEstimator::nearestMetres);
        EXPECT_LE (e.highMetres, DistanceEstimator::farthestMetres);
        EXPECT_LT (e.highMetres / e.lowMetres, 8.0f) << "a range that says nothing";
        // Allows 5 % beyond either end: a range of 1 to 2 m covers true distances from about 0.95
        // to 2.1 m.
        covered += c.distanceMetres >= e.lowMetres / 1.05 && c.distanceMetres <= e.highMetres * 1.05;
    }
    EXPECT_GE (covered, (int) cases.size() / 2);
}
} // namespace
} // namespace quillaro::listen::test
