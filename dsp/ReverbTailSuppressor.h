#pragma once

#include "dsp/Clamp.h"
#include "dsp/RateCoefficients.h"

#include <algorithm>
#include <cmath>

// Judges sample by sample how much the input looks like a reverberant tail rather
// than direct sound, and lowers it accordingly: the high band more than the low band,
// minus slowly varying low-passed parts, and less right after onsets so attacks pass.
// Made per block with that block's coefficients; the state outlives it.
class ReverbTailSuppressor
{
public:
    struct ChannelState
    {
        float peak = 0.0f;          // decaying peak of the level
        float average = 0.0f;       // 240 ms average of the level
        float smoothedScore = 0.0f; // smoothed tail score, the control of the attenuation
        float lowBand = 0.0f;       // 1600 Hz low band of the input
        float lowEnvelope = 0.0f;
        float highEnvelope = 0.0f;
        float onsetEnvelope = 0.0f;
        float previousLevel = 0.0f;
        float lowSmooth = 0.0f;     // 90 Hz low-pass of the low band
        float highSmooth = 0.0f;    // 135 Hz low-pass of the high band
        float tailScore = 0.0f;     // latest tail score, 0..1
    };

    struct State
    {
        ChannelState channels[2];
    };

    ReverbTailSuppressor (State& state, float tailAmount, const RateCoefficients& rate) noexcept;

    // channel is 0 or 1; sideRatio is the stereo side-to-mid measure, 0..1.
    float processSample (int channel, float sample, float sideRatio) noexcept;

private:
    State& state;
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
};

inline float ReverbTailSuppressor::processSample (int channel, float x, float sideRatio) noexcept
{
    auto& s = state.channels[channel];
    const float r = sideRatio;
    const auto clamp01 = [] (float v) { return clamp (v, 0.0f, 1.0f); };

    const float level = std::abs (x) + 1e-7f;
    s.peak = std::max (peakDecay * s.peak, level);
    s.average = s.average + (level - s.average) * averageCoeff;

    s.lowBand = s.lowBand + (x - s.lowBand) * splitCoeff;
    const float high = x - s.lowBand;
    const float highMag = std::abs (high);
    const float lowMag = std::abs (s.lowBand);

    s.lowEnvelope = (s.lowEnvelope - lowMag) * (s.lowEnvelope < lowMag ? envelopeAttack : envelopeRelease) + lowMag;
    s.highEnvelope = (s.highEnvelope - highMag) * (s.highEnvelope < highMag ? envelopeAttack : envelopeRelease) + highMag;

    const float onset = clamp01 (std::max (highMag - s.highEnvelope, 0.0f) * (2.0f * tailAmount + 2.4f)
                                 + (8.5f * tailAmount + 5.5f) * std::max (level - s.previousLevel, 0.0f));
    s.previousLevel = level;
    s.onsetEnvelope = (s.onsetEnvelope - onset) * (onset > s.onsetEnvelope ? onsetAttack : onsetRelease) + onset;

    // Tail features: the low band dominates, the level lies below its recent peak,
    // the long average stays close to the peak, the level dips below its average.
    const float darkness = clamp01 ((0.6f - s.highEnvelope / (s.highEnvelope + s.lowEnvelope + 1e-6f)) * 2.5f);
    const float decay = clamp01 (((s.peak - level) / (s.peak + 1e-6f) - 0.05f) * 1.7f);
    const float sustain = clamp01 ((s.average / (s.peak + 1e-6f) - 0.58f) * 2.4f);
    const float dip = clamp01 ((s.average - level) / (s.average + 1e-6f));

    const float score = clamp01 (std::pow ((0.22f * decay + 0.3f * sustain + 0.18f * darkness + 0.12f * dip + 0.18f * r)
                                               * (1.0f - 0.82f * s.onsetEnvelope),
                                           0.86f));
    s.tailScore = score;

    const float scoreTarget = (0.22f * r + 0.78f) * score;
    s.smoothedScore = (s.smoothedScore - scoreTarget) * (scoreTarget > s.smoothedScore ? scoreRise : scoreFall) + scoreTarget;

    s.lowSmooth = s.lowSmooth + (s.lowBand - s.lowSmooth) * lowSmoothCoeff;
    s.highSmooth = s.highSmooth + (high - s.highSmooth) * highSmoothCoeff;

    const float a = tailAmount;
    const float sc = s.smoothedScore;
    const float wet = clamp01 ((1.0f - 0.65f * s.onsetEnvelope) * (0.84f * sc + 0.16f) * a);
    const float lowGain = clamp (1.0f - (0.24f * darkness + 0.18f + 0.1f * r) * a * sc, 0.45f, 1.0f);
    const float highGain = clamp (1.0f - (0.28f * r + 0.56f) * a * sc, 0.1f, 1.0f);
    const float processed = lowGain * s.lowBand + highGain * high - (0.22f * darkness + 0.18f) * a * sc * s.lowSmooth
                            - (0.34f * sc + 0.3f + 0.18f * r) * a * sc * s.highSmooth;
    return x + (processed - x) * wet;
}
