#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/Clamp.h"
#include "dsp/LaneBlock.h"
#include "dsp/RateCoefficients.h"
#include "dsp/Smoothing.h"
#include "dsp/StereoFloat.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace quillaro
{
// Judges sample by sample how much the input looks like a reverberant tail rather
// than direct sound, and lowers it accordingly: the high band more than the low band,
// minus slowly varying low-passed parts, and less right after onsets so attacks pass.
// Both channels run at once.
class ReverbTailSuppressor
{
public:
    struct Coefficients
    {
        float tailAmount;
        float peakDecay;
        float averageCoeff;
        float scoreRise;
        float scoreFall;
        float splitCoeff;
        float envelopeAttack;
        float envelopeRelease;
        float onsetAttack;
        float onsetRelease;
        float lowSmoothCoeff;
        float highSmoothCoeff;

        static Coefficients make (float tailAmount, const RateCoefficients& rate) noexcept;
    };

    // Each value holds both channels.
    struct State
    {
        StereoFloat peak;          // decaying peak of the level
        StereoFloat average;       // 240 ms average of the level
        StereoFloat smoothedScore; // smoothed tail score, the control of the attenuation
        StereoFloat lowBand;       // 1600 Hz low band of the input
        StereoFloat lowEnvelope;
        StereoFloat highEnvelope;
        StereoFloat onsetEnvelope;
        StereoFloat previousLevel;
        StereoFloat lowSmooth;  // 90 Hz low-pass of the low band
        StereoFloat highSmooth; // 135 Hz low-pass of the high band
        StereoFloat tailScore;  // latest tail score, 0..1
    };

    void reset() noexcept { state = {}; }
    const State& getState() const noexcept { return state; }
    // While the suppressor rests, its latest score reads 0.
    void clearTailScore() noexcept { state.tailScore = 0.0f; }

    // sideRatio is the stereo side-to-mid measure, 0..1, the same for both channels.
    StereoFloat processSample (StereoFloat sample, float sideRatio, const Coefficients& c) noexcept;

    // What the first step finds out about one sample, for the last step.
    struct Evidence
    {
        StereoFloat sample;
        float sideRatio;
        StereoFloat tailLikeness; // the score before its power curve
        StereoFloat darkness;
        StereoFloat lowBand;
        StereoFloat highBand;
        StereoFloat onsetEnvelope;
    };

    // processSample over length samples, each step over all of them before the next, with
    // the power calls of the whole run made through math. Each step keeps its own part of
    // the state. scores receives each sample's tail score.
    template <bool lanePasses>
    void process (const StereoFloat* samples, const float* sideRatios, int length, const Coefficients& c,
                  const VectorMath::Functions& math, StereoFloat* out, StereoFloat* scores) noexcept;

private:
    // processSample in its three steps.
    Evidence measure (StereoFloat sample, float sideRatio, const Coefficients& c) noexcept;
    static StereoFloat scoreOf (StereoFloat powerOfTailLikeness) noexcept { return clamp01 (powerOfTailLikeness); }
    static constexpr float scoreExponent = 0.86f;
    StereoFloat attenuate (const Evidence& evidence, StereoFloat score, const Coefficients& c) noexcept;

    // Each step splits into its recurrences, which go sample after sample, and the
    // arithmetic on what they give, which a chunk with lane passes does for all of its
    // samples at once, many lanes wide. Written once for V = StereoFloat and for the
    // passes' blocks of lanes, so both give the same bits.
    struct Levels
    {
        StereoFloat level, peak, average, lowBand, high, lowEnvelope, highEnvelope, onsetEnvelope;
    };
    Levels followLevels (StereoFloat sample, const Coefficients& c) noexcept;
    template <typename V>
    static V darknessOf (V lowEnvelope, V highEnvelope) noexcept;
    template <typename V>
    static V tailLikenessOf (V level, V peak, V average, V darkness, V onsetEnvelope, V sideRatio) noexcept;

    struct Smoothed
    {
        StereoFloat score, lowBand, highBand;
    };
    Smoothed followScore (StereoFloat score, float sideRatio, StereoFloat lowBand, StereoFloat highBand,
                          const Coefficients& c) noexcept;
    template <typename V>
    static V attenuated (V sample, V lowBand, V highBand, V darkness, V onsetEnvelope, V smoothedScore, V smoothedLow,
                         V smoothedHigh, V sideRatio, float tailAmount) noexcept;

    template <typename V>
    static V clamp01 (V v) noexcept
    {
        return clamp (v, 0.0f, 1.0f);
    }

    State state;
    Evidence evidence[chunkLength];
    // What the steps of a chunk hand on, as lane arrays: both channels of sample n at 2n.
    struct Lanes
    {
        alignas (64) float level[2 * chunkLength], peak[2 * chunkLength], average[2 * chunkLength], lowBand[2 * chunkLength],
            high[2 * chunkLength], lowEnvelope[2 * chunkLength], highEnvelope[2 * chunkLength],
            onsetEnvelope[2 * chunkLength], darkness[2 * chunkLength], sample[2 * chunkLength], smoothedScore[2 * chunkLength],
            smoothedLow[2 * chunkLength], smoothedHigh[2 * chunkLength], sideRatio[2 * chunkLength], out[2 * chunkLength];
    };
    Lanes lanes {};
    alignas (64) float laneChunk[2 * chunkLength] {}; // the tail likeness of both channels, then its power
};

inline StereoFloat ReverbTailSuppressor::processSample (StereoFloat x, float sideRatio, const Coefficients& c) noexcept
{
    const auto measured = measure (x, sideRatio, c);
    return attenuate (measured,
                      scoreOf (perChannel (measured.tailLikeness, [] (float t) { return std::pow (t, scoreExponent); })), c);
}

template <bool lanePasses>
forcedinline void ReverbTailSuppressor::process (const StereoFloat* samples, const float* sideRatios, int length,
                                                 const Coefficients& c, const VectorMath::Functions& math, StereoFloat* out,
                                                 StereoFloat* scores) noexcept
{
    if constexpr (! lanePasses)
    {
        for (int n = 0; n < length; ++n)
        {
            evidence[n] = measure (samples[n], sideRatios[n], c);
            evidence[n].tailLikeness.storePair (laneChunk + 2 * n);
        }
        math.pow (laneChunk, scoreExponent, laneChunk, 2 * length);
        for (int n = 0; n < length; ++n)
            scores[n] = scoreOf (StereoFloat::load (laneChunk + 2 * n));
        for (int n = 0; n < length; ++n)
            out[n] = attenuate (evidence[n], scores[n], c);
        return;
    }

    auto& l = lanes;
    const int laneCount = 2 * length;
    for (int n = 0; n < length; ++n)
    {
        const Levels levels = followLevels (samples[n], c);
        samples[n].storePair (l.sample + 2 * n);
        levels.level.storePair (l.level + 2 * n);
        levels.peak.storePair (l.peak + 2 * n);
        levels.average.storePair (l.average + 2 * n);
        levels.lowBand.storePair (l.lowBand + 2 * n);
        levels.high.storePair (l.high + 2 * n);
        levels.lowEnvelope.storePair (l.lowEnvelope + 2 * n);
        levels.highEnvelope.storePair (l.highEnvelope + 2 * n);
        levels.onsetEnvelope.storePair (l.onsetEnvelope + 2 * n);
        l.sideRatio[2 * n] = l.sideRatio[2 * n + 1] = sideRatios[n];
    }
    overLanes (laneCount,
               [&] (auto at)
               {
                   const auto darkness = darknessOf (at.load (l.lowEnvelope), at.load (l.highEnvelope));
                   at.store (l.darkness, darkness);
                   at.store (laneChunk,
                             tailLikenessOf (at.load (l.level), at.load (l.peak), at.load (l.average), darkness,
                                             at.load (l.onsetEnvelope), at.load (l.sideRatio)));
               });
    math.pow (laneChunk, scoreExponent, laneChunk, laneCount);
    for (int n = 0; n < length; ++n)
    {
        scores[n] = scoreOf (StereoFloat::load (laneChunk + 2 * n));
        const Smoothed smoothed =
            followScore (scores[n], sideRatios[n], StereoFloat::load (l.lowBand + 2 * n), StereoFloat::load (l.high + 2 * n), c);
        smoothed.score.storePair (l.smoothedScore + 2 * n);
        smoothed.lowBand.storePair (l.smoothedLow + 2 * n);
        smoothed.highBand.storePair (l.smoothedHigh + 2 * n);
    }
    overLanes (laneCount,
               [&] (auto at)
               {
                   at.store (l.out,
                             attenuated (at.load (l.sample), at.load (l.lowBand), at.load (l.high), at.load (l.darkness),
                                         at.load (l.onsetEnvelope), at.load (l.smoothedScore), at.load (l.smoothedLow),
                                         at.load (l.smoothedHigh), at.load (l.sideRatio), c.tailAmount));
               });
    for (int n = 0; n < length; ++n)
        out[n] = StereoFloat::load (l.out + 2 * n);
}

forcedinline ReverbTailSuppressor::Evidence ReverbTailSuppressor::measure (StereoFloat x, float sideRatio,
                                                                           const Coefficients& c) noexcept
{
    const Levels l = followLevels (x, c);
    const StereoFloat darkness = darknessOf (l.lowEnvelope, l.highEnvelope);
    return { x,
             sideRatio,
             tailLikenessOf (l.level, l.peak, l.average, darkness, l.onsetEnvelope, StereoFloat (sideRatio)),
             darkness,
             l.lowBand,
             l.high,
             l.onsetEnvelope };
}

forcedinline ReverbTailSuppressor::Levels ReverbTailSuppressor::followLevels (StereoFloat x, const Coefficients& c) noexcept
{
    auto& s = state;
    const float tailAmount = c.tailAmount;

    const StereoFloat level = abs (x) + 1e-7f;
    s.peak = max (c.peakDecay * s.peak, level);
    s.average = lowPassStep (s.average, level, c.averageCoeff);

    s.lowBand = lowPassStep (s.lowBand, x, c.splitCoeff);
    const StereoFloat high = x - s.lowBand;
    const StereoFloat highMag = abs (high);
    const StereoFloat lowMag = abs (s.lowBand);

    s.lowEnvelope = followStep (s.lowEnvelope, lowMag, select (s.lowEnvelope < lowMag, c.envelopeAttack, c.envelopeRelease));
    s.highEnvelope = followStep (s.highEnvelope, highMag, select (s.highEnvelope < highMag, c.envelopeAttack, c.envelopeRelease));

    const StereoFloat onset = clamp01 (max (highMag - s.highEnvelope, 0.0f) * (2.0f * tailAmount + 2.4f)
                                       + (8.5f * tailAmount + 5.5f) * max (level - s.previousLevel, 0.0f));
    s.previousLevel = level;
    s.onsetEnvelope = followStep (s.onsetEnvelope, onset, select (onset > s.onsetEnvelope, c.onsetAttack, c.onsetRelease));
    return { level, s.peak, s.average, s.lowBand, high, s.lowEnvelope, s.highEnvelope, s.onsetEnvelope };
}

template <typename V>
forcedinline V ReverbTailSuppressor::darknessOf (V lowEnvelope, V highEnvelope) noexcept
{
    // The low band dominates.
    return clamp01 ((0.6f - highEnvelope / (highEnvelope + lowEnvelope + 1e-6f)) * 2.5f);
}

template <typename V>
forcedinline V ReverbTailSuppressor::tailLikenessOf (V level, V peak, V average, V darkness, V onsetEnvelope, V r) noexcept
{
    // Tail features besides darkness: the level lies below its recent peak, the long
    // average stays close to the peak, the level dips below its average.
    const V decay = clamp01 (((peak - level) / (peak + 1e-6f) - 0.05f) * 1.7f);
    const V sustain = clamp01 ((average / (peak + 1e-6f) - 0.58f) * 2.4f);
    const V dip = clamp01 ((average - level) / (average + 1e-6f));
    return (0.22f * decay + 0.3f * sustain + 0.18f * darkness + 0.12f * dip + 0.18f * r) * (1.0f - 0.82f * onsetEnvelope);
}

forcedinline StereoFloat ReverbTailSuppressor::attenuate (const Evidence& e, StereoFloat score, const Coefficients& c) noexcept
{
    const Smoothed smoothed = followScore (score, e.sideRatio, e.lowBand, e.highBand, c);
    return attenuated (e.sample, e.lowBand, e.highBand, e.darkness, e.onsetEnvelope, smoothed.score, smoothed.lowBand,
                       smoothed.highBand, StereoFloat (e.sideRatio), c.tailAmount);
}

forcedinline ReverbTailSuppressor::Smoothed ReverbTailSuppressor::followScore (StereoFloat score, float r, StereoFloat lowBand,
                                                                               StereoFloat highBand,
                                                                               const Coefficients& c) noexcept
{
    auto& s = state;
    s.tailScore = score;

    const StereoFloat scoreTarget = (0.22f * r + 0.78f) * score;
    s.smoothedScore = followStep (s.smoothedScore, scoreTarget, select (scoreTarget > s.smoothedScore, c.scoreRise, c.scoreFall));

    s.lowSmooth = lowPassStep (s.lowSmooth, lowBand, c.lowSmoothCoeff);
    s.highSmooth = lowPassStep (s.highSmooth, highBand, c.highSmoothCoeff);
    return { s.smoothedScore, s.lowSmooth, s.highSmooth };
}

template <typename V>
forcedinline V ReverbTailSuppressor::attenuated (V x, V lowBand, V highBand, V darkness, V onsetEnvelope, V sc, V lowSmooth,
                                                 V highSmooth, V r, float a) noexcept
{
    const V wet = clamp01 ((1.0f - 0.65f * onsetEnvelope) * (0.84f * sc + 0.16f) * a);
    const V lowGain = clamp (1.0f - (0.24f * darkness + 0.18f + 0.1f * r) * a * sc, 0.45f, 1.0f);
    const V highGain = clamp (1.0f - (0.28f * r + 0.56f) * a * sc, 0.1f, 1.0f);
    const V processed = lowGain * lowBand + highGain * highBand - (0.22f * darkness + 0.18f) * a * sc * lowSmooth
        - (0.34f * sc + 0.3f + 0.18f * r) * a * sc * highSmooth;
    return x + (processed - x) * wet;
}
} // namespace quillaro
