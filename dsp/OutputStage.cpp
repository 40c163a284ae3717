#include "dsp/OutputStage.h"

OutputStage::Coefficients OutputStage::Coefficients::make (const MoveTargets& t, const RateCoefficients& rate) noexcept
{
    Coefficients c;
    c.saturation = t.saturation;
    c.drive = t.saturation * 4.0f + 1.0f;
    const float tanhDrive = std::tanh (c.drive);
    c.driveNorm = tanhDrive > 0.0f ? tanhDrive : 1.0f;
    c.compThresholdDb = t.compThresholdDb;
    // 1e-4 below the threshold's magnitude: about 0.0009 dB, far more than the rounding
    // of the single-precision logarithm and product.
    c.surelyBelowThreshold = static_cast<float> (std::pow (10.0, t.compThresholdDb / 20.0) * (1.0 - 1.0e-4));
    c.ratioFactor = 1.0f - 1.0f / t.compRatio;
    c.grAttack = rate.decayCoeff (0.008);
    c.grRelease = rate.decayCoeff (0.09);
    c.autoGainFactor = t.autoGainFactor;
    c.autoGainCoeff = rate.decayCoeff (0.06);
    c.outputGain = t.outputGain;
    c.limiterAttack = rate.decayCoeff (0.0015);
    c.limiterRelease = rate.decayCoeff (0.05);
    return c;
}

void OutputStage::prepare (double sampleRate)
{
    gainReductionDb = 0.0f;
    limiterGain = 1.0f;
    autoGainSmoothed = 1.0f;

    proximityShelf.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowShelf (sampleRate, shelfCutoffHz, shelfQ, 1.0f);
    proximityShelf.state[0] = proximityShelf.state[1] = 0.0f;
}

void OutputStage::setShelfGain (double sampleRate, float lowShelfGainDb) noexcept
{
    const float gainFactor = juce::Decibels::decibelsToGain (lowShelfGainDb);
    // Assigning an array reuses the set's storage.
    *proximityShelf.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (sampleRate, shelfCutoffHz, shelfQ, gainFactor);
}
