#include "listen/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillaro::listen
{
namespace
{
constexpr int tableSteps = 512; // table points per unit of the kernel's argument
constexpr double pi = 3.14159265358979323846;

struct Kernel
{
    int zeroCrossings; // half-width, in cycles of the cut-off
    double cutoff;     // of the lower Nyquist frequency
    std::vector<float> table; // sinc times a Blackman window, for arguments 0 to zeroCrossings
};

Kernel makeKernel (int zeroCrossings, double cutoff)
{
    Kernel k { zeroCrossings, cutoff, std::vector<float> ((size_t) (zeroCrossings * tableSteps + 2)) };
    for (size_t i = 0; i < k.table.size(); ++i)
    {
        const double x = (double) i / tableSteps;
        const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double phase = std::min (x / zeroCrossings, 1.0);
        const double window = 0.42 + 0.5 * std::cos (pi * phase) + 0.08 * std::cos (2.0 * pi * phase);
        k.table[i] = (float) (sinc * window);
    }
    return k;
}

const Kernel& kernel (Resampler::Band band)
{
    static const Kernel wide = makeKernel (64, 0.97);
    static const Kernel analysis = makeKernel (48, 0.88);
    return band == Resampler::Band::wide ? wide : analysis;
}
} // namespace

std::vector<float> Resampler::resample (const std::vector<float>& input, double fromRate, double toRate, Band band)
{
    if (input.empty())
        return input;

    const auto& k = kernel (band);
    const auto& table = k.table;
    const double step = fromRate / toRate;                        // input samples per output sample
    const double cutoff = std::min (1.0, toRate / fromRate) * k.cutoff; // of the input's Nyquist
    const double reach = k.zeroCrossings / cutoff;                // input samples each side
    const auto outputLength = (size_t) std::floor ((double) input.size() / step);
    const auto inputLength = (long) input.size();
    std::vector<float> output (outputLength);

    // The taps around an output `offset` input samples past a whole input sample: the first
    // tap's distance from that sample, and the weights.
    const auto taps = [&] (double offset, std::vector<double>& weights) {
        const long first = (long) std::ceil (offset - reach), last = (long) std::floor (offset + reach);
        weights.clear();
        for (long n = first; n <= last; ++n)
        {
            const double position = std::abs (offset - (double) n) * cutoff * tableSteps;
            const auto index = (size_t) position;
            const double fraction = position - (double) index;
            weights.push_back (index + 1 >= table.size() ? 0.0 : table[index] + (table[index + 1] - table[index]) * fraction);
        }
        return first;
    };
    const auto convolve = [&] (size_t i, long whole, long first, const std::vector<double>& weights) {
        double sum = 0.0;
        const long from = std::max (0L, whole + first), to = std::min (inputLength, whole + first + (long) weights.size());
        for (long n = from; n < to; ++n)
            sum += input[(size_t) n] * weights[(size_t) (n - whole - first)];
        output[i] = (float) (sum * cutoff);
    };

    // Rates in whole hertz come back to the same few offsets, whose weights are worked out
    // once: 48 kHz to 16 kHz has one, 44.1 kHz 160.
    const auto wholeHertz = [] (double r) { return r == std::floor (r) && r > 0.0 && r < 1e7; };
    if (wholeHertz (fromRate) && wholeHertz (toRate))
    {
        auto p = (long long) fromRate, q = (long long) toRate;
        const auto g = std::gcd (p, q);
        p /= g, q /= g;
        if (q <= 1024)
        {
            std::vector<std::vector<double>> weights ((size_t) q);
            std::vector<long> firsts ((size_t) q);
            for (long long j = 0; j < q; ++j)
                firsts[(size_t) j] = taps ((double) j / (double) q, weights[(size_t) j]);
            for (size_t i = 0; i < outputLength; ++i)
            {
                const auto j = (size_t) (((long long) i * p) % q);
                convolve (i, (long) (((long long) i * p) / q), firsts[j], weights[j]);
            }
            return output;
        }
    }

    std::vector<double> weights;
    for (size_t i = 0; i < outputLength; ++i)
    {
        const double centre = (double) i * step;
        const auto whole = (long) std::floor (centre);
        convolve (i, whole, taps (centre - (double) whole, weights), weights);
    }
    return output;
}
} // namespace quillaro::listen
