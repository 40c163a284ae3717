#pragma once

#include <vector>

namespace quillaro::listen
{
// Band-limited conversion between any two sample rates, for analysis rather than
// listening: a windowed-sinc kernel read from a finely sampled table.
class Resampler
{
public:
    static std::vector<float> resample (const std::vector<float>& input, double fromRate, double toRate);
};
} // namespace quillaro::listen
