#pragma once

#include <complex>
#include <vector>

namespace quillaro::listen
{
// An in-place radix-2 FFT of one power-of-two size, with its twiddles made once.
// Plain C++ so that the estimator and its training tools share it.
class Fft
{
public:
    explicit Fft (int size);

    int getSize() const noexcept { return size; }

    // Forward: X[k] = sum x[n] e^(-2 pi i k n / N). Inverse includes the 1/N.
    void forward (std::vector<std::complex<float>>& data) const;
    void inverse (std::vector<std::complex<float>>& data) const;

    // The smallest power of two not below n.
    static int sizeFor (int n);

private:
    void transform (std::vector<std::complex<float>>& data, bool inverseDirection) const;

    int size;
    std::vector<std::complex<float>> twiddles; // e^(-2 pi i k / N), k < N / 2
    std::vector<int> bitReversed;
};
} // namespace quillaro::listen
