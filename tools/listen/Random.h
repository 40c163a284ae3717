#pragma once

#include <cmath>
#include <cstdint>

namespace quillaro::listen
{
// A small generator whose sequence is the same with every compiler and library, so
// that the training and test material follow from their seed alone.
class Random
{
public:
    // Neighbouring seeds give unrelated sequences, not the same one shifted.
    explicit Random (std::uint64_t seed) : state (mix (seed ^ 0x632BE59BD9B4E019ull)) {}

    // splitmix64
    std::uint64_t next() { return mix (state += 0x9E3779B97F4A7C15ull); }

    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform (double low, double high) { return low + (high - low) * uniform(); }
    double logUniform (double low, double high) { return std::exp (uniform (std::log (low), std::log (high))); }
    int index (int count) { return (int) (uniform() * count) % count; }

    double gaussian()
    {
        // Box-Muller, one value per call.
        const double u = 1.0 - uniform();
        const double v = uniform();
        return std::sqrt (-2.0 * std::log (u)) * std::cos (2.0 * 3.14159265358979323846 * v);
    }

private:
    static std::uint64_t mix (std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t state;
};
} // namespace quillaro::listen
