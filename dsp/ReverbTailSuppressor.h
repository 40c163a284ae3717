#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/Clamp.h"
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
    void process (const StereoFloat* samples, const float* sideRatios, int length, const Coefficients& c,
                  const VectorMath::Functions& math, StereoFloat* out, StereoFloat* scores) noexcept;

private:
    // processSample in its three steps.
    Evidence measure (StereoFloat sample, float sideRatio, const Coefficients& c) noexcept;
    static StereoFloat scoreOf (StereoFloat powerOfTailLikeness) noexcept { return clamp01 (powerOfTailLikeness); }
    static constexpr float scoreExponent = 0.86f;
    StereoFloat attenuate (const Evidence& evidence, StereoFloat score, const Coefficients& c) noexcept;

    static StereoFloat clamp01 (StereoFloat v) noexcept { return clamp (v, 0.0f, 1.0f); }

    State state;
    Evidence evidence[chunkLength];
    float laneChunk[2 * chunkLength]; // the tail likeness of both channels, then its power
};

inline StereoFloat ReverbTailSuppressor::processSample (StereoFloat x, float sideRatio, const Coefficients& c) noexcept
{
    const auto measured = measure (x, sideRatio, c);
    return attenuate (measured,
                      scoreOf (perChannel (measured.tailLikeness, [] (float t) { return std::pow (t, scoreExponent); })), c);
}

forcedinline void ReverbTailSuppressor::process (const StereoFloat* samples, const float* sideRatios, int length,
                                                 const Coefficients& c, const VectorMath::Functions& math, StereoFloat* out,
                                                 StereoFloat* scores) noexcept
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
}

forcedinline ReverbTailSuppressor::Evidence ReverbTailSuppressor::measure (StereoFloat x, float sideRatio,
                                                                           const Coefficients& c) noexcept
{
    auto& s = state;
    const float r = sideRatio;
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

    // Tail features: the low band dominates, the level lies below its recent peak,
    // the long average stays close to the peak, the level dips below its average.
    const StereoFloat darkness = clamp01 ((0.6f - s.highEnvelope / (s.highEnvelope + s.lowEnvelope + 1e-6f)) * 2.5f);
    const StereoFloat decay = clamp01 (((s.peak - level) / (s.peak + 1e-6f) - 0.05f) * 1.7f);
    const StereoFloat sustain = clamp01 ((s.average / (s.peak + 1e-6f) - 0.58f) * 2.4f);
    const StereoFloat dip = clamp01 ((s.average - level) / (s.average + 1e-6f));

    const StereoFloat tailLikeness =
        (0.22f * decay + 0.3f * sustain + 0.18f * darkness + 0.12f * dip + 0.18f * r) * (1.0f - 0.82f * s.onsetEnvelope);
    return { x, r, tailLikeness, darkness, s.lowBand, high, s.onsetEnvelope };
}

forcedinline StereoFloat ReverbTailSuppressor::attenuate (const Evidence& e, StereoFloat score, const Coefficients& c) noexcept
{
    auto& s = state;
    const float r = e.sideRatio;
    s.tailScore = score;

    const StereoFloat scoreTarget = (0.22f * r + 0.78f) * score;
    s.smoothedScore = followStep (s.smoothedScore, scoreTarget, select (scoreTarget > s.smoothedScore, c.scoreRise, c.scoreFall));

    s.lowSmooth = lowPassStep (s.lowSmooth, e.lowBand, c.lowSmoothCoeff);
    s.highSmooth = lowPassStep (s.highSmooth, e.highBand, c.highSmoothCoeff);

    const float a = c.tailAmount;
    const StereoFloat x = e.sample;
    const StereoFloat sc = s.smoothedScore;
    const StereoFloat wet = clamp01 ((1.0f - 0.65f * e.onsetEnvelope) * (0.84f * sc + 0.16f) * a);
    const StereoFloat lowGain = clamp (1.0f - (0.24f * e.darkness + 0.18f + 0.1f * r) * a * sc, 0.45f, 1.0f);
    const StereoFloat highGain = clamp (1.0f - (0.28f * r + 0.56f) * a * sc, 0.1f, 1.0f);
    const StereoFloat processed = lowGain * e.lowBand + highGain * e.highBand
        - (0.22f * e.darkness + 0.18f) * a * sc * s.lowSmooth - (0.34f * sc + 0.3f + 0.18f * r) * a * sc * s.highSmooth;
    return x + (processed - x) * wet;
}
} // namespace quillaro
