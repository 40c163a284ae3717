/*
 * Converts cutoffs and time constants into exponential per-sample coefficients, from values the
 * constructor derives once from the rate.
 */
#include "dsp/RateCoefficients.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
RateCoefficients::RateCoefficients (double rate) noexcept
    : sampleRate (rate), fs (static_cast<float> (rate)), nyquistCap (static_cast<float> (0.45 * rate)),
      msScale (static_cast<float> (rate * 0.001))
{
}

float RateCoefficients::onePoleCoeff (float cutoffHz) const noexcept
{
    const float twoPi = 6.2831855f;
    const float limitedHz = cutoffHz < 5.0f ? 5.0f : std::min (cutoffHz, nyquistCap);
    return 1.0f - std::exp (-twoPi * limitedHz / fs);
}

float RateCoefficients::decayCoeff (double seconds) const noexcept
{
    // At 48 kHz, 0.008 s is 384 samples and gives about 0.9974; shorter times give smaller factors
    // and faster following.
    const float samples = static_cast<float> (sampleRate * seconds);
    return std::exp (-1.0f / samples);
}
} // namespace quillaro
