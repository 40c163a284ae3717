/*
 * Builds the suppressor's constants; the tail amount is passed through unchanged, and the others
 * depend on the sample rate alone.
 */
#include "dsp/ReverbTailSuppressor.h"

namespace quillaro
{
ReverbTailSuppressor::Coefficients ReverbTailSuppressor::Coefficients::make (float tailAmount,
                                                                             const RateCoefficients& rate) noexcept
{
    Coefficients c;
    c.tailAmount = tailAmount;
    c.peakDecay = rate.decayCoeff (0.026);
    // The average shares its step function with the one-pole filters, which takes the share moved
    // per sample, hence 1 minus the decay factor.
    c.averageCoeff = 1.0f - rate.decayCoeff (0.24);
    c.scoreRise = rate.decayCoeff (0.02);
    c.scoreFall = rate.decayCoeff (0.16);
    c.splitCoeff = rate.onePoleCoeff (1600.0f);
    c.envelopeAttack = rate.decayCoeff (0.0045);
    c.envelopeRelease = rate.decayCoeff (0.12);
    c.onsetAttack = rate.decayCoeff (0.0012);
    c.onsetRelease = rate.decayCoeff (0.03);
    c.lowSmoothCoeff = rate.onePoleCoeff (90.0f);
    c.highSmoothCoeff = rate.onePoleCoeff (135.0f);
    return c;
}
} // namespace quillaro
