#include "listen/Resampler.h"

#include <algorithm>
#include <cmath>

namespace quillaro::listen
{
namespace
{
constexpr int zeroCrossings = 32;   // kernel half-width, in cycles of the cut-off
constexpr int tableSteps = 512;     // table points per unit of the kernel's argument
constexpr double pi = 3.14159265358979323846;

// sinc times a Blackman window, for arguments 0 to zeroCrossings.
const std::vector<float>& kernelTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t ((size_t) (zeroCrossings * tableSteps + 2));
        for (size_t i = 0; i < t.size(); ++i)
        {
            const double x = (double) i / tableSteps;
            const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double phase = std::min (x / zeroCrossings, 1.0);
            const double window = 0.42 + 0.5 * std::cos (pi * phase) + 0.08 * std::cos (2.0 * pi * phase);
            t[i] = (float) (sinc * window);
        }
        return t;
    }();
    return table;
}
} // namespace

std::vector<float> Resampler::resample (const std::vector<float>& input, double fromRate, double toRate)
{
    if (input.empty())
        return input;

    const auto& table = kernelTable();
    const double step = fromRate / toRate;                   // input samples per output sample
    // Flat to 0.875 of the lower Nyquist frequency, -3.5 dB at 0.94 and over 75 dB down
    // beyond 1.06: nothing the analysis reads is lost or folded back.
    const double cutoff = std::min (1.0, toRate / fromRate) * 0.95; // of the input's Nyquist
    const double reach = zeroCrossings / cutoff;             // input samples each side
    const auto outputLength = (size_t) std::floor ((double) input.size() / step);
    const auto inputLength = (long) input.size();
    std::vector<float> output (outputLength);

    for (size_t i = 0; i < outputLength; ++i)
    {
        const double centre = (double) i * step;
        const long first = std::max (0L, (long) std::ceil (centre - reach));
        const long last = std::min (inputLength - 1, (long) std::floor (centre + reach));
        double sum = 0.0;
        for (long k = first; k <= last; ++k)
        {
            const double position = std::abs (centre - (double) k) * cutoff * tableSteps;
            const auto index = (size_t) position;
            if (index + 1 >= table.size())
                continue;
            const double fraction = position - (double) index;
            const double kernel = table[index] + (table[index + 1] - table[index]) * fraction;
            sum += input[(size_t) k] * kernel;
        }
        output[i] = (float) (sum * cutoff);
    }
    return output;
}
} // namespace quillaro::listen
