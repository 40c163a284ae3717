#include "dsp/OutputStage.h"

#include "dsp/Blend.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace quillaro
{
OutputStage::Coefficients OutputStage::Coefficients::make (const MoveTargets& t, const RateCoefficients& rate) noexcept
{
    Coefficients c;
    // The framework's shelf as its coefficient set stores it: each of b0, b1, b2, a1, a2
    // times 1 / a0. Made from the plain array, so that nothing is allocated.
    const auto shelf = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (rate.getSampleRate(), shelfCutoffHz, shelfQ,
                                                                               juce::Decibels::decibelsToGain (t.lowShelfGainDb));
    const float a0Inverse = 1.0f / shelf[3];
    for (int i = 0, k = 0; i < 6; ++i)
        if (i != 3)
            c.shelf[k++] = shelf[static_cast<size_t> (i)] * a0Inverse;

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

OutputStage::Coefficients OutputStage::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                              float share) noexcept
{
    Coefficients c = to;
    // A low shelf between two stable ones is stable: the stable region of a1 and a2 is convex.
    blendArray (c.shelf, from.shelf, to.shelf, share);
    for (const auto field :
         { &Coefficients::drive, &Coefficients::driveNorm, &Coefficients::saturation, &Coefficients::compThresholdDb,
           &Coefficients::ratioFactor, &Coefficients::grAttack, &Coefficients::grRelease, &Coefficients::autoGainFactor,
           &Coefficients::autoGainCoeff, &Coefficients::outputGain, &Coefficients::limiterAttack, &Coefficients::limiterRelease })
        c.*field = blend (from.*field, to.*field, share);
    c.surelyBelowThreshold = std::min (from.surelyBelowThreshold, to.surelyBelowThreshold);
    return c;
}
} // namespace quillaro
