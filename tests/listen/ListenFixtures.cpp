/*
 * Makes test clips and runs the estimator on them: makeClip turns a seed into a dry source and
 * then a finished recording, estimateMono hands over one channel, and scaled changes the level of
 * a copy.
 */
#include "listen/ListenFixtures.h"

#include <cmath>

namespace quillaro::listen::test
{
ClipMaker::Clip makeClip (std::uint64_t seed, SyntheticSources::Kind kind, double distanceMetres, double rt60Seconds,
                          double sourceSeconds)
{
    Random random (seed);
    // The source and the clip draw from one generator in turn, so this order is part of what a
    // seed means.
    const auto dry = SyntheticSources::make (kind, sourceSeconds, clipRate, random);
    ClipMaker::Draw draw;
    draw.distanceMetres = distanceMetres;
    draw.rt60Seconds = rt60Seconds;
    return ClipMaker::make (dry, clipRate, draw, random);
}

DistanceEstimator::Estimate estimateMono (const std::vector<float>& samples, double sampleRate)
{
    const float* channels[] { samples.data() };
    return DistanceEstimator::estimate (channels, 1, (int) samples.size(), sampleRate);
}

std::vector<float> scaled (std::vector<float> samples, double gainDb)
{
    const auto gain = (float) std::pow (10.0, gainDb / 20.0);
    for (auto& x : samples)
        x *= gain;
    return samples;
}
} // namespace quillaro::listen::test
