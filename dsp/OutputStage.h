#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/Smoothing.h"
#include "dsp/StereoFloat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace quillaro
{
// Proximity low shelf, normalised tanh saturation, per-channel feed-forward compressor,
// smoothed auto gain, output gain and a safety limiter near 0.96. Both channels run at
// once; with one channel the right lane stays silent and at rest.
class OutputStage
{
public:
    struct Coefficients
    {
        // The proximity shelf: the framework's second-order low shelf, b0, b1, b2, a1, a2
        // normalised by a0 as its coefficient set does.
        float shelf[5];
        float drive;
        float driveNorm;
        float saturation;
        float compThresholdDb;
        float surelyBelowThreshold; // magnitudes up to this lie below the threshold beyond any rounding
        float ratioFactor;
        float grAttack;
        float grRelease;
        float autoGainFactor;
        float autoGainCoeff;
        float outputGain;
        float limiterAttack;
        float limiterRelease;

        static Coefficients make (const MoveTargets& targets, const RateCoefficients& rate) noexcept;
    };

    // Every state at rest.
    void reset() noexcept { state = {}; }

    // length samples in place. With one channel (stereo false) the right lane stays
    // silent and its library calls are skipped.
    void process (StereoFloat* samples, int length, bool stereo, const Coefficients& c) noexcept;

    // One sample.
    StereoFloat process (StereoFloat sum, bool stereo, const Coefficients& c) noexcept;

    float getAutoGainSmoothed() const noexcept { return state.autoGainSmoothed; }
    float getGainReductionDb (int channel) const noexcept { return state.gainReductionDb[channel]; }
    float getLimiterGain (int channel) const noexcept { return state.limiterGain[channel]; }

    static constexpr float shelfCutoffHz = 180.0f;
    static constexpr float shelfQ = 0.707f;

private:
    // process in three steps, for a run of samples to take each step before the next:
    // the library calls of neighbouring samples then overlap instead of waiting for one
    // another. The first two steps keep no state of their own beyond the shelf's.
    StereoFloat saturate (StereoFloat sum, bool stereo, const Coefficients& c) noexcept;
    static StereoFloat findGainReductionTarget (StereoFloat saturated, bool stereo, const Coefficients& c) noexcept;
    StereoFloat applyGains (StereoFloat saturated, StereoFloat targetDb, bool stereo, const Coefficients& c) noexcept;

    struct State
    {
        // The shelf of both channels in the transposed direct form II of
        // juce::dsp::IIR::Filter, with the same arithmetic.
        StereoFloat shelf[2];
        StereoFloat gainReductionDb { 0.0f };
        StereoFloat limiterGain { 1.0f };
        float autoGainSmoothed = 1.0f;
    };
    State state;
    StereoFloat targetDbChunk[chunkLength]; // the compressor's target gain reduction of a chunk
};

inline void OutputStage::process (StereoFloat* samples, int length, bool stereo, const Coefficients& c) noexcept
{
    for (int n = 0; n < length; ++n)
        samples[n] = saturate (samples[n], stereo, c);
    for (int n = 0; n < length; ++n)
        targetDbChunk[n] = findGainReductionTarget (samples[n], stereo, c);
    for (int n = 0; n < length; ++n)
        samples[n] = applyGains (samples[n], targetDbChunk[n], stereo, c);
}

inline StereoFloat OutputStage::process (StereoFloat sum, bool stereo, const Coefficients& c) noexcept
{
    const StereoFloat saturated = saturate (sum, stereo, c);
    return applyGains (saturated, findGainReductionTarget (saturated, stereo, c), stereo, c);
}

inline StereoFloat OutputStage::saturate (StereoFloat sum, bool stereo, const Coefficients& c) noexcept
{
    const StereoFloat input = stereo ? sum : StereoFloat (sum.left(), 0.0f);
    const float* shelf = c.shelf; // b0, b1, b2, a1, a2
    StereoFloat* s = state.shelf;
    const StereoFloat shelved = shelf[0] * input + s[0];
    s[0] = shelf[1] * input - shelf[3] * shelved + s[1];
    s[1] = shelf[2] * input - shelf[4] * shelved;

    const StereoFloat curved = perChannel (
        shelved * c.drive, [] (float v) { return std::tanh (v); }, stereo);
    return curved / c.driveNorm * c.saturation + (1.0f - c.saturation) * shelved;
}

inline StereoFloat OutputStage::findGainReductionTarget (StereoFloat sat, bool stereo, const Coefficients& c) noexcept
{
    // Clearly below the threshold the level in dB could only give no reduction (-0 dB),
    // so the logarithm is skipped there; the result is the same to the bit.
    const StereoFloat magnitude = abs (sat) + 0.000001f;
    return perChannel (
        magnitude,
        [&c] (float m)
        {
            if (! (m > c.surelyBelowThreshold))
                return -0.0f;
            const float levelDb = m > 0.0f ? std::max (20.0f * std::log10 (m), -100.0f) : -100.0f;
            return -(std::max (levelDb - c.compThresholdDb, 0.0f) * c.ratioFactor);
        },
        stereo);
}

inline StereoFloat OutputStage::applyGains (StereoFloat sat, StereoFloat targetDb, bool stereo, const Coefficients& c) noexcept
{
    StereoFloat& gr = state.gainReductionDb;
    gr = followStep (gr, targetDb, select (gr > targetDb, c.grAttack, c.grRelease));
    const StereoFloat grGain = perChannel (
        gr, [] (float db) { return juce::Decibels::decibelsToGain (db); }, stereo);

    // One value for both channels: with two channels it moves twice per sample.
    float& autoGainSmoothed = state.autoGainSmoothed;
    const float leftAutoGain = followStep (autoGainSmoothed, c.autoGainFactor, c.autoGainCoeff);
    autoGainSmoothed = stereo ? followStep (leftAutoGain, c.autoGainFactor, c.autoGainCoeff) : leftAutoGain;
    const StereoFloat autoGain (leftAutoGain, autoGainSmoothed);

    const StereoFloat v = grGain * sat * autoGain * c.outputGain;

    const StereoFloat ceiling = min (0.96f / (abs (v) + 0.000001f), 1.0f);
    StereoFloat& lg = state.limiterGain;
    lg = followStep (lg, ceiling, select (lg > ceiling, c.limiterAttack, c.limiterRelease));
    return v * lg;
}
} // namespace quillaro
