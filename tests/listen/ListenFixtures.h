#pragma once

#include "ClipMaker.h"
#include "SyntheticSources.h"
#include "listen/DistanceEstimator.h"

#include <vector>

namespace quillaro::listen::test
{
constexpr double clipRate = DistanceFeatures::analysisRate;

// A recording of a synthetic source in a simulated room, deterministic from its seed.
ClipMaker::Clip makeClip (std::uint64_t seed, SyntheticSources::Kind kind, double distanceMetres, double rt60Seconds,
                          double sourceSeconds = 4.0);

DistanceEstimator::Estimate estimateMono (const std::vector<float>& samples, double sampleRate = clipRate);

std::vector<float> scaled (std::vector<float> samples, double gainDb);
} // namespace quillaro::listen::test
