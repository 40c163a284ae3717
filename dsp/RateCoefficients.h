#pragma once

namespace quillaro
{
// Turns cutoffs and time constants into per-sample coefficients at one sample rate.
class RateCoefficients
{
public:
    explicit RateCoefficients (double sampleRate) noexcept;

    // Step of a one-pole low-pass s <- s + (x - s) * c; the cutoff is kept within
    // 5 Hz and 0.45 times the sample rate.
    float onePoleCoeff (float cutoffHz) const noexcept;

    // Factor of a follower s <- (s - x) * d + x with the given time constant.
    float decayCoeff (double seconds) const noexcept;

    float samplesPerMillisecond() const noexcept { return msScale; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate;
    float fs;
    float nyquistCap;
    float msScale;
};
} // namespace quillaro
