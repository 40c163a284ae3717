/*
 * Turns one set of movement targets into the numbers the sample loop runs on, fades between two
 * such sets, and predicts how much energy the resulting filter chain passes at one frequency.
 * Nothing here touches audio or filter state. The prediction restates the arithmetic of mixedOf,
 * followBand and finishShape as complex gains, so a change to a constant or a step there has to be
 * made here too, or the predicted level drifts from the heard one.
 */
#include "dsp/DirectPath.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp/Blend.h"

namespace quillaro
{
DirectPath::Coefficients DirectPath::Coefficients::make (const MoveTargets& t, const SharedBlockValues& shared,
                                                         const RateCoefficients& rate, const DelayRing& ring) noexcept
{
    const float msScale = rate.samplesPerMillisecond();

    Coefficients c;

    c.blurCoeff = rate.onePoleCoeff (t.blurCutoffHz);
    c.bandCoeff = rate.onePoleCoeff (t.dampingCutoffHz);
    c.airCoeff = rate.onePoleCoeff (t.airCutoffHz);

    // Damping is signed: a negative amount brightens. At -0.5 brightenAmount is 0.5 and
    // dampingDepth below is 0, so the high band is not ducked at all.
    c.brightenAmount = clamp (-t.dampingAmount, 0.0f, 0.68f);
    c.brightening = c.brightenAmount > 0.0001f;
    // One filter state serves both modes, with a cutoff for each: brightening goes from 12000 Hz
    // down to 2600 Hz at 0.68, smoothing from 14000 Hz down to 1800 Hz at 0.78, before the depth
    // factors.
    const float smoothingCutoffHz = c.brightening
        ? 12000.0f - c.brightenAmount * 9400.0f / 0.68f
        : (14000.0f - t.smoothingAmount * 12200.0f / 0.78f) * (1.0f - shared.diffuseDepth * 0.08f + shared.roomDepth * 0.18f);
    c.smoothingCoeff = rate.onePoleCoeff (smoothingCutoffHz);

    // Offsets in milliseconds, turned into samples. With diffusion and farNorm at 0 the taps trail
    // the arrival by 0.35 and 0.95 ms; with both at 1, by 4.35 and 8.35 ms.
    const float bodyOffsetA = (t.diffusion * 2.2f + 0.35f + shared.farNorm * 1.8f) * msScale;
    const float bodyOffsetB = (t.diffusion * 4.6f + 0.95f + shared.farNorm * 2.8f) * msScale;
    // Each tap is limited separately, so near the ring's longest delay the body taps close up on
    // the arrival instead of reading past it.
    const float arrivalDelay = ring.clampDelay (t.delaySamples);
    const float nearBodyDelay = ring.clampDelay (t.delaySamples + bodyOffsetA);
    const float farBodyDelay = ring.clampDelay (t.delaySamples + bodyOffsetB);
    for (int channel = 0; channel < 2; ++channel)
    {
        c.ownReadDelays[channel] = arrivalDelay;
        c.ownReadDelays[2 + channel] = nearBodyDelay;
        // The ring reads in groups of four, so the two spare entries repeat a valid delay.
        c.crossReadDelays[channel] = c.crossReadDelays[2 + channel] = farBodyDelay;
    }
    const float bodyCutoffHz = 9000.0f - (1.0f - shared.diffuseDepth * 0.18f) * t.diffusion * 7100.0f;
    c.bodyCoeff = rate.onePoleCoeff (bodyCutoffHz);
    c.bodyMix = t.bodyMix;

    c.highWeight = t.dampingAmount * 1.8f + 1.6f;
    c.blurWeight = t.onsetSensitivity * 4.2f + 3.0f;
    c.slopeWeight = t.onsetSensitivity * 3.4f + 4.2f;
    c.onsetScale = t.onsetSensitivity * 0.78f + 0.22f;
    c.bandOnsetAttack = rate.decayCoeff (0.0035);
    c.bandOnsetRelease = rate.decayCoeff (0.048);
    c.directPeakDecay = rate.decayCoeff (0.065);

    // Blur is signed too, so blur and sharpen are never both above 0: an amount of 0.5 gives blur
    // 0.5 and deep 0.675, an amount of -0.5 gives blur 0 and sharpen 0.38.
    c.blur = clamp (t.blurAmount, 0.0f, 1.0f);
    c.sharpen = clamp (-t.blurAmount, 0.0f, 0.38f);
    c.sharpening = c.sharpen > 0.0001f;
    c.deep = clamp (c.blur * 1.35f, 0.0f, 1.0f);
    c.sharpenDiffGain = c.sharpen * 0.48f + 0.16f;
    c.onsetGain = c.blur * 6.0f + 4.0f;
    c.blurOnsetDuck = c.blur * 0.42f;
    c.sharpenOnsetBoost = c.sharpen * 0.16f;

    c.dampingDepth = clamp (t.dampingAmount, 0.0f, 1.0f);
    c.brightenDampedGain = c.brightenAmount * 0.4f + 1.0f;
    c.smoothingAmount = t.smoothingAmount;
    c.directGain = t.directGain;
    return c;
}

DirectPath::Coefficients DirectPath::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                            float share) noexcept
{
    // Starting from the later set gives the two switches their values; a float field added to the
    // struct also jumps to the later value unless it joins the list below.
    Coefficients c = to;
    blendArray (c.ownReadDelays, from.ownReadDelays, to.ownReadDelays, share);
    blendArray (c.crossReadDelays, from.crossReadDelays, to.crossReadDelays, share);
    for (const auto field : { &Coefficients::blurCoeff,
                              &Coefficients::blur,
                              &Coefficients::deep,
                              &Coefficients::sharpen,
                              &Coefficients::sharpenDiffGain,
                              &Coefficients::onsetGain,
                              &Coefficients::blurOnsetDuck,
                              &Coefficients::sharpenOnsetBoost,
                              &Coefficients::bodyCoeff,
                              &Coefficients::bodyMix,
                              &Coefficients::bandCoeff,
                              &Coefficients::highWeight,
                              &Coefficients::blurWeight,
                              &Coefficients::slopeWeight,
                              &Coefficients::onsetScale,
                              &Coefficients::bandOnsetAttack,
                              &Coefficients::bandOnsetRelease,
                              &Coefficients::dampingDepth,
                              &Coefficients::brightenAmount,
                              &Coefficients::brightenDampedGain,
                              &Coefficients::smoothingAmount,
                              &Coefficients::smoothingCoeff,
                              &Coefficients::airCoeff,
                              &Coefficients::directGain,
                              &Coefficients::directPeakDecay })
        c.*field = blend (from.*field, to.*field, share);
    return c;
}
double DirectPath::Coefficients::heardPowerGain (double cosW, double sinW) const noexcept
{
    // Half way between rest and a full onset: a click drives the onset detector all the
    // way, a voice or an instrument about half way on average over its sound.
    constexpr double onset = 0.5;
    using Complex = std::complex<double>;
    // One sample of delay as a complex factor; a product of such gains stands for filters in
    // series.
    const Complex delay (cosW, -sinW); // z^-1
    // s <- s + (x - s) c: H = c / (1 - (1 - c) z^-1)
    const auto lowPass = [delay] (double coeff) { return coeff / (1.0 - (1.0 - coeff) * delay); };
    // The second blur stage is fed by the first with the same coefficient, hence the square.
    const Complex blur1 = lowPass (blurCoeff), blur2 = blur1 * blur1;
    const Complex smooth = (1.0 - deep) * blur1 + double (deep) * blur2;
    Complex y = (1.0 - blur) + smooth * double (blur);
    if (sharpening)
        y = (1.0 - smooth) * double (sharpen) + y + double (sharpenDiffGain) * (1.0 - blur1);
    y *= (1.0 - blurOnsetDuck * onset) * (sharpenOnsetBoost * onset + 1.0); // onsets duck it, or lift it

    // Collecting terms in mixedOf's last line leaves the body 0.46 * bodyMix and y the remainder.
    const double bodyShare = 0.46 * bodyMix;
    // Squared tap weights add up as powers, 0.0784 + 0.5184 = 0.5968, which takes both channels to
    // be equally loud.
    const double bodyPower = std::norm (lowPass (bodyCoeff)) * (0.28 * 0.28 + 0.72 * 0.72);
    const double mixedPower = std::norm (y) * (1.0 - bodyShare) * (1.0 - bodyShare) + bodyShare * bodyShare * bodyPower;

    // The band split, its damping as a click's onset drives it and brightening or
    // smoothing, and the air.
    const Complex low = lowPass (bandCoeff), high = 1.0 - low;
    // At full dampingDepth this is 0.36 + 0.28 = 0.64, leaving 0.36 of the high band's amplitude.
    const double duck = clamp ((onset * 0.72 + 0.28) * dampingDepth, 0.0, 0.94);
    const Complex damped = (1.0 - duck) * high;
    const Complex shaped = brightening
                             ? high * (1.0 - lowPass (smoothingCoeff)) * (brightenAmount * (onset * 0.7 + 0.3))
                                   + double (brightenDampedGain) * damped
                             : (1.0 - smoothingAmount) * damped + double (smoothingAmount) * lowPass (smoothingCoeff) * damped;
    const Complex air = lowPass (airCoeff) * double (directGain);
    // The bands come from one signal, so they must be summed with their phases before the power is
    // taken; undamped and unsmoothed, they add up to exactly 1.
    return std::norm ((shaped + low) * air) * mixedPower;
}
} // namespace quillaro
