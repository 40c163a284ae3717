#pragma once

#include <vector>

namespace quillaro::listen
{
// Band-limited conversion between any two sample rates, for analysis rather than
// listening: a windowed-sinc kernel read from a finely sampled table. It filters even
// when the rates are equal, so that a recording reaches the analysis through the same
// band limit whatever its rate.
class Resampler
{
public:
    static std::vector<float> resample (const std::vector<float>& input, double fromRate, double toRate);
};
} // namespace quillaro::listen
