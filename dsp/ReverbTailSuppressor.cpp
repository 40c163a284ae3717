#include "dsp/ReverbTailSuppressor.h"

ReverbTailSuppressor::ReverbTailSuppressor (State& s, float amount, const RateCoefficients& rate) noexcept
    : state (s),
      tailAmount (amount),
      peakDecay (rate.decayCoeff (0.026)),
      averageCoeff (1.0f - rate.decayCoeff (0.24)),
      scoreRise (rate.decayCoeff (0.02)),
      scoreFall (rate.decayCoeff (0.16)),
      splitCoeff (rate.onePoleCoeff (1600.0f)),
      envelopeAttack (rate.decayCoeff (0.0045)),
      envelopeRelease (rate.decayCoeff (0.12)),
      onsetAttack (rate.decayCoeff (0.0012)),
      onsetRelease (rate.decayCoeff (0.03)),
      lowSmoothCoeff (rate.onePoleCoeff (90.0f)),
      highSmoothCoeff (rate.onePoleCoeff (135.0f))
{
}
