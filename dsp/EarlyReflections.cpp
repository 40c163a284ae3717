/*
 * Derives the delays, weights and filter constants of the early reflections from a move's targets,
 * and blends two such sets. make first works out scales common to the taps, then lays out a delay,
 * a cross delay and a weight per tap and channel in the order followTaps walks them. The room
 * character, rc, shifts timing, level, decay and tone together, with clamps bounding its effect.
 * between interpolates the finished values, so delays, weights and filters move in step.
 */
#include "dsp/EarlyReflections.h"

#include "dsp/Blend.h"
#include "dsp/Clamp.h"

#include <algorithm>
#include <limits>

namespace quillaro
{
namespace
{
constexpr float erTapTimesMs[EarlyReflections::numTaps] { 4.8f, 7.1f, 10.2f, 13.8f, 18.5f, 24.2f, 31.4f, 40.0f };
constexpr float erTapGains[EarlyReflections::numTaps] { 0.11f, 0.09f, 0.075f, 0.062f, 0.05f, 0.04f, 0.032f, 0.025f };
constexpr float erCrossOffsetsMs[EarlyReflections::numTaps] { 0.22f, 0.35f, 0.48f, 0.65f, 0.85f, 1.05f, 1.28f, 1.55f };
} // namespace

EarlyReflections::Coefficients EarlyReflections::Coefficients::make (const MoveTargets& t, const SharedBlockValues& shared,
                                                                     const RateCoefficients& rate, const DelayRing& ring) noexcept
{
    const float msScale = rate.samplesPerMillisecond();
    const float rc = t.roomCharacterScaled;
    const float spread = shared.spread;
    const float moveVeryFar = shared.moveVeryFar;

    // Both this and erSpreadScale multiply the tap times, so they stretch the whole pattern, while
    // erCrossScale widens just the lag of the opposite channel's read.
    const float erTimeScale = (shared.moveFar * 0.08f + 1.0f + moveVeryFar * 0.08f) * (t.targetMetres * 0.0042f + 1.0f)
        * clamp (rc * 0.08f + 1.0f, 0.85f, 1.25f);
    const float erSpreadScale = (spread * 0.14f + 1.0f + moveVeryFar * 0.1f) * (t.diffusion * 0.16f + 1.0f)
        * clamp (std::max (rc, 0.0f) * 0.06f + 1.0f, 0.9f, 1.25f);
    const float erCrossScale = spread * 0.36f + 1.0f + moveVeryFar * 0.16f;
    const float erLevelScale = clamp (rc * 0.16f + 1.0f, 0.78f, 1.45f);
    // A higher rc lowers the decay, so late taps keep more: the last tap is divided by 7.86 at rc
    // 0, but by 5.41 at rc 2.
    const float erTapDecay = clamp (0.14f - rc * 0.025f, 0.07f, 0.22f);

    Coefficients c;
    c.crossMix = clamp ((t.diffusion * 0.1f + 0.04f + rc * 0.02f) * (spread * 0.12f + 1.0f + moveVeryFar * 0.12f), 0.01f, 0.22f);

    // The inner clamp bounds the share taken from the air cutoff, the outer one the result after
    // rc: 3200 Hz at rc 2 would become 4992 and is held at 4200.
    const float erCutoffHz =
        clamp (clamp (((1.0f - shared.farNorm) * 0.09f + 0.24f + shared.roomDepth * 0.05f) * t.airCutoffHz, 420.0f, 3200.0f)
                   * (rc * 0.28f + 1.0f),
               350.0f, 4200.0f);
    c.erCoeff = rate.onePoleCoeff (erCutoffHz);

    const float reflectionLowCutoffHz = clamp ((2200.0f - shared.darkShare * 1480.0f) * (rc * 0.18f + 1.0f)
                                                   * (1.0f - shared.diffuseDepth * 0.12f + shared.roomDepth * 0.14f),
                                               420.0f, 3200.0f);
    c.reflectionLowCoeff = rate.onePoleCoeff (reflectionLowCutoffHz);

    // The two mixes must sum to 1, so that crossMix changes the balance of the channels without
    // changing the level of a signal common to both.
    c.ownMix = 1.0f - c.crossMix;
    c.darkShare = shared.darkShare;
    c.brightShare = 1.0f - shared.darkShare;
    c.reflectionLevel = t.reflectionLevel;
    // Divides the reflections on onsets: blurAmount 0.5 gives 7.5, so a blur difference of 0.2
    // divides them by 2.5.
    c.duckScale = t.blurAmount * 5.0f + 5.0f;
    c.reflectionCeiling = t.reflectionCeiling;
    c.reflectionFloor = t.reflectionFloor;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float sign = channel == 0 ? -1.0f : 1.0f;
        for (int k = 0; k < numTaps; ++k)
        {
            const float kf = static_cast<float> (k);
            // At spread 1 the last tap moves 0.46 ms earlier on the left and later on the right;
            // with almost no spread both channels share their delays.
            const float skew = spread > 0.0001f ? (kf * 0.06f + 0.04f) * sign * spread * msScale : 0.0f;
            const float d1 = erTimeScale * erTapTimesMs[k] * erSpreadScale * msScale + t.delaySamples + skew;
            const int read = 2 * k + channel;
            c.tapDelay[read] = ring.clampDelay (d1);
            // Adds the lag to the unclamped delay and limits the sum on its own.
            c.crossDelay[read] = ring.clampDelay (erCrossScale * erCrossOffsetsMs[k] * msScale + d1);
            // The sign also tilts the level to the right: at spread 1 the first tap is scaled by
            // 0.982 on the left and 1.018 on the right.
            c.tapWeight[read] = ((kf * 0.01f + 0.36f) * t.diffusion + 0.42f) * erTapGains[k] * erLevelScale
                * ((kf * 0.004f + 0.018f) * spread * sign + 1.0f) / (kf * kf * erTapDecay + 1.0f);
        }
    }
    return c;
}

EarlyReflections::Coefficients EarlyReflections::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                                        float share) noexcept
{
    Coefficients c = to;
    blendArray (c.tapDelay, from.tapDelay, to.tapDelay, share);
    blendArray (c.crossDelay, from.crossDelay, to.crossDelay, share);
    blendArray (c.tapWeight, from.tapWeight, to.tapWeight, share);
    // Blending both halves of each pair by the same share keeps crossMix + ownMix and darkShare +
    // brightShare at 1. A reflectionLevel fading to 0 is still above 0 partway, so isSilent stays
    // false and the taps keep running.
    for (const auto field :
         { &Coefficients::crossMix, &Coefficients::ownMix, &Coefficients::erCoeff, &Coefficients::darkShare,
           &Coefficients::brightShare, &Coefficients::reflectionLevel, &Coefficients::duckScale, &Coefficients::reflectionCeiling,
           &Coefficients::reflectionFloor, &Coefficients::reflectionLowCoeff })
        c.*field = blend (from.*field, to.*field, share);
    return c;
}
} // namespace quillaro
