/*
 * Computes complex Fourier transforms of one fixed size in place. The constructor fills the
 * twiddle and bit-reversal tables, which both directions then only read; the inverse conjugates
 * the twiddles and divides by the size afterwards.
 */
#include "listen/Fft.h"

#include <cmath>
#include <utility>

namespace quillaro::listen
{
// The size must be a power of two, as sizeFor() returns, because the index reversal and the
// doubling blocks depend on it.
Fft::Fft (int sizeToUse) : size (sizeToUse)
{
    twiddles.resize ((size_t) (size / 2));
    for (int k = 0; k < size / 2; ++k)
    {
        // Angles in double so that long transforms keep their accuracy.
        const double angle = -2.0 * 3.14159265358979323846 * k / size;
        twiddles[(size_t) k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }
    bitReversed.resize ((size_t) size);
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    // With size 8 there are 3 bits, so index 1 (001) maps to 4 (100).
    for (int i = 0; i < size; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        bitReversed[(size_t) i] = r;
    }
}

// Doubles until n fits: 1000 gives 1024, and 1 or less gives 1.
int Fft::sizeFor (int n)
{
    int s = 1;
    while (s < n)
        s <<= 1;
    return s;
}

void Fft::forward (std::vector<std::complex<float>>& data) const { transform (data, false); }

void Fft::inverse (std::vector<std::complex<float>>& data) const
{
    transform (data, true);
    // Undoes the gain of size that a forward and an inverse pass build up together.
    const float scale = 1.0f / (float) size;
    for (auto& x : data)
        x *= scale;
}

void Fft::transform (std::vector<std::complex<float>>& data, bool inverseDirection) const
{
    // Swapping only when j > i handles each pair once; a second swap would undo the first.
    for (int i = 0; i < size; ++i)
        if (const int j = bitReversed[(size_t) i]; j > i)
            std::swap (data[(size_t) i], data[(size_t) j]);

    for (int half = 1; half < size; half <<= 1)
    {
        // One table serves all stages: with size 8, half 1 steps by 4 and half 4 steps by 1.
        const int stride = size / (2 * half);
        for (int start = 0; start < size; start += 2 * half)
            for (int k = 0; k < half; ++k)
            {
                // Written out: std::complex's operator* guards against infinities through
                // a library call per product, which would dominate the transform.
                const auto w = twiddles[(size_t) (k * stride)];
                const float wr = w.real(), wi = inverseDirection ? -w.imag() : w.imag();
                auto& upper = data[(size_t) (start + k)];
                auto& lower = data[(size_t) (start + k + half)];
                const float br = lower.real() * wr - lower.imag() * wi;
                const float bi = lower.real() * wi + lower.imag() * wr;
                const float ar = upper.real(), ai = upper.imag();
                upper = { ar + br, ai + bi };
                lower = { ar - br, ai - bi };
            }
    }
}
} // namespace quillaro::listen
