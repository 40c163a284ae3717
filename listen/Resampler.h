#pragma once

#include <vector>

namespace quillaro::listen
{
// Band-limited conversion between any two sample rates, for analysis rather than
// listening: a windowed-sinc kernel read from a finely sampled table. It filters even
// when the rates are equal.
class Resampler
{
public:
    enum class Band
    {
        // Flat to 0.93 of the lower Nyquist frequency.
        wide,
        // Flat to 0.83 and over 70 dB down from 0.93, inside the flat part of `wide`: a
        // recording that was converted with `wide` on its way from any other rate reaches
        // the analysis as if it had been made at the analysis rate.
        analysis,
    };

    static std::vector<float> resample (const std::vector<float>& input, double fromRate, double toRate,
                                        Band band = Band::wide);
};
} // namespace quillaro::listen
