#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SideBySide.h"
#include "dsp/Smoothing.h"
#include "dsp/StereoFloat.h"
#include "dsp/VectorMath.h"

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

        // The share of the way from one set to another, value by value; the level surely
        // below the threshold is the lower of the two, which holds for any threshold
        // between theirs.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    // Every state at rest.
    void reset() noexcept { state = {}; }

    // The auto gain taken to its factor at once: before anything has been heard there is
    // nothing to swell from.
    void startAt (const Coefficients& c) noexcept { state.autoGainSmoothed = c.autoGainFactor; }

    // In Glide and Crossfade, after a chunk of length samples: an auto gain that has come to
    // rest short of its factor lands on it, as the mix's fade does. For a while after a
    // change of settings the limiter lands too: its plain follower lets go of a peak a few
    // units in the last place short of unity and stays there, so a session that caught a
    // peak before a change, or while the change still sounds, would stay that far from
    // one that started with the new settings. A render that never changes keeps the plain
    // follower throughout.
    void land (const Coefficients& c, int length) noexcept
    {
        state.autoGainSmoothed = landFollower (state.autoGainSmoothed, c.autoGainFactor, c.autoGainCoeff);
        if (state.limiterLandingFor > 0)
        {
            StereoFloat& lg = state.limiterGain;
            lg = StereoFloat (landFollower (lg.left(), 1.0f, c.limiterRelease), landFollower (lg.right(), 1.0f, c.limiterRelease));
            state.limiterLandingFor -= length;
        }
    }

    // The settings changed: the limiter lands for landingSamples from now (see land), as
    // long as the change may still be heard.
    void settingsChanged (int landingSamples) noexcept { state.limiterLandingFor = landingSamples; }

    // length samples in place, with the library calls of the whole run made through
    // math. With one channel (stereo false) the right lane stays silent and its calls are
    // skipped.
    void process (StereoFloat* samples, int length, bool stereo, const Coefficients& c,
                  const VectorMath::Functions& math) noexcept;

    // The chunk's process as steps, so that a caller can put its first and last step in
    // runs with steps of its own (see sideBySide): shelveStep for each sample n, then
    // compress once over samples (in place, from the shelf's results to the saturated
    // samples with their gain reduction found), then gainStep for each saturated sample n.
    void shelveStep (int n, StereoFloat sample, bool stereo, const Coefficients& c) noexcept;
    void compress (StereoFloat* samples, int length, bool stereo, const Coefficients& c,
                   const VectorMath::Functions& math) noexcept;
    StereoFloat gainStep (int n, StereoFloat saturated, bool stereo, const Coefficients& c) noexcept;

    // One sample, with the C library's calls.
    StereoFloat process (StereoFloat sum, bool stereo, const Coefficients& c) noexcept;

    float getAutoGainSmoothed() const noexcept { return state.autoGainSmoothed; }
    float getGainReductionDb (int channel) const noexcept { return state.gainReductionDb[channel]; }
    float getLimiterGain (int channel) const noexcept { return state.limiterGain[channel]; }

    static constexpr float shelfCutoffHz = 180.0f;
    static constexpr float shelfQ = 0.707f;

private:
    // The steps of process. Those that need a library call take its result, so that one
    // sample and a chunk share every formula; the chunk makes each call for all of its
    // samples at once.
    StereoFloat shelve (StereoFloat sum, bool stereo, const Coefficients& c) noexcept;
    static StereoFloat saturationOf (StereoFloat shelved, StereoFloat tanhOfDriven, const Coefficients& c) noexcept;
    static float gainReductionTargetOf (float magnitude, float log10OfMagnitude, const Coefficients& c) noexcept;
    StereoFloat followGainReduction (StereoFloat targetDb, const Coefficients& c) noexcept;
    StereoFloat applyGains (StereoFloat saturated, StereoFloat gainReductionGain, bool stereo, const Coefficients& c) noexcept;

    struct State
    {
        // The shelf of both channels in the transposed direct form II of
        // juce::dsp::IIR::Filter, with the same arithmetic.
        StereoFloat shelf[2];
        StereoFloat gainReductionDb { 0.0f };
        StereoFloat limiterGain { 1.0f };
        float autoGainSmoothed = 1.0f;
        int limiterLandingFor = 0; // samples
    };
    State state;

    // A chunk between the steps. The lane arrays hold what a library call reads and
    // writes: a value per channel and sample, channels side by side.
    StereoFloat shelvedChunk[chunkLength];
    StereoFloat gainReductionChunk[chunkLength];
    float laneChunk[2 * chunkLength];
    float magnitudeChunk[2 * chunkLength];
};

forcedinline void OutputStage::process (StereoFloat* samples, int length, bool stereo, const Coefficients& c,
                                        const VectorMath::Functions& math) noexcept
{
    sideBySide (length, [&] (int n) { shelveStep (n, samples[n], stereo, c); });
    compress (samples, length, stereo, c, math);
    sideBySide (length, [&] (int n) { samples[n] = gainStep (n, samples[n], stereo, c); });
}

forcedinline void OutputStage::shelveStep (int n, StereoFloat sample, bool stereo, const Coefficients& c) noexcept
{
    shelvedChunk[n] = shelve (sample, stereo, c);
    putLanes (shelvedChunk[n] * c.drive, laneChunk, n, stereo);
}

forcedinline void OutputStage::compress (StereoFloat* samples, int length, bool stereo, const Coefficients& c,
                                         const VectorMath::Functions& math) noexcept
{
    const int lanes = length * (stereo ? 2 : 1);
    math.tanh (laneChunk, laneChunk, lanes);

    for (int n = 0; n < length; ++n)
    {
        samples[n] = saturationOf (shelvedChunk[n], takeLanes (laneChunk, n, stereo), c);
        putLanes (abs (samples[n]) + 0.000001f, magnitudeChunk, n, stereo);
    }
    math.log10 (magnitudeChunk, laneChunk, lanes);

    for (int n = 0; n < length; ++n)
    {
        const StereoFloat magnitude = takeLanes (magnitudeChunk, n, stereo);
        const StereoFloat log10OfMagnitude = takeLanes (laneChunk, n, stereo);
        const StereoFloat targetDb (gainReductionTargetOf (magnitude.left(), log10OfMagnitude.left(), c),
                                    stereo ? gainReductionTargetOf (magnitude.right(), log10OfMagnitude.right(), c) : 0.0f);
        gainReductionChunk[n] = followGainReduction (targetDb, c);
        // The framework's decibelsToGain: 10^(dB / 20) above -100 dB, else 0.
        putLanes (gainReductionChunk[n] * 0.05f, laneChunk, n, stereo);
    }
    math.powerOfTen (laneChunk, laneChunk, lanes);
}

forcedinline StereoFloat OutputStage::gainStep (int n, StereoFloat saturated, bool stereo, const Coefficients& c) noexcept
{
    const StereoFloat gain = select (gainReductionChunk[n] > -100.0f, takeLanes (laneChunk, n, stereo), 0.0f);
    return applyGains (saturated, gain, stereo, c);
}

inline StereoFloat OutputStage::process (StereoFloat sum, bool stereo, const Coefficients& c) noexcept
{
    const StereoFloat shelved = shelve (sum, stereo, c);
    const StereoFloat saturated = saturationOf (shelved,
                                                perChannel (
                                                    shelved * c.drive, [] (float v) { return std::tanh (v); }, stereo),
                                                c);
    const StereoFloat magnitude = abs (saturated) + 0.000001f;
    const StereoFloat targetDb = perChannel (
        magnitude, [&c] (float m) { return gainReductionTargetOf (m, m > c.surelyBelowThreshold ? std::log10 (m) : 0.0f, c); },
        stereo);
    const StereoFloat gainReduction = followGainReduction (targetDb, c);
    return applyGains (saturated,
                       perChannel (
                           gainReduction, [] (float db) { return juce::Decibels::decibelsToGain (db); }, stereo),
                       stereo, c);
}

forcedinline StereoFloat OutputStage::shelve (StereoFloat sum, bool stereo, const Coefficients& c) noexcept
{
    const StereoFloat input = stereo ? sum : StereoFloat (sum.left(), 0.0f);
    const float* shelf = c.shelf; // b0, b1, b2, a1, a2
    StereoFloat* s = state.shelf;
    const StereoFloat shelved = shelf[0] * input + s[0];
    s[0] = shelf[1] * input - shelf[3] * shelved + s[1];
    s[1] = shelf[2] * input - shelf[4] * shelved;
    return shelved;
}

forcedinline StereoFloat OutputStage::saturationOf (StereoFloat shelved, StereoFloat tanhOfDriven, const Coefficients& c) noexcept
{
    return tanhOfDriven / c.driveNorm * c.saturation + (1.0f - c.saturation) * shelved;
}

forcedinline float OutputStage::gainReductionTargetOf (float m, float log10OfMagnitude, const Coefficients& c) noexcept
{
    // Clearly below the threshold the level in dB could only give no reduction (-0 dB),
    // so the logarithm is not needed there; the result is the same to the bit.
    if (! (m > c.surelyBelowThreshold))
        return -0.0f;
    const float levelDb = m > 0.0f ? std::max (20.0f * log10OfMagnitude, -100.0f) : -100.0f;
    return -(std::max (levelDb - c.compThresholdDb, 0.0f) * c.ratioFactor);
}

forcedinline StereoFloat OutputStage::followGainReduction (StereoFloat targetDb, const Coefficients& c) noexcept
{
    StereoFloat& gr = state.gainReductionDb;
    gr = followStep (gr, targetDb, select (gr > targetDb, c.grAttack, c.grRelease));
    return gr;
}

forcedinline StereoFloat OutputStage::applyGains (StereoFloat sat, StereoFloat grGain, bool stereo,
                                                  const Coefficients& c) noexcept
{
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
