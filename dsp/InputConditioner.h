#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/Smoothing.h"
#include "dsp/Clamp.h"
#include "dsp/LateReverbSuppressor.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/ReverbTailSuppressor.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/StereoFloat.h"

#include <cmath>

#include <juce_core/juce_core.h>

namespace quillaro
{
// Makes the input pair the dry signal that the ring and the crossfade use: while DeReverb
// is active, the reverb-tail suppressor lowers what sounds like a tail, and the side of a
// stereo pair narrows as the tail scores rise. In a space, moving nearer, the late-field
// suppressor takes out the recording's late reverberation instead. Otherwise the pair
// passes unchanged.
class InputConditioner
{
public:
    struct Coefficients
    {
        bool active; // DeReverb above 0.0001
        float tailAmount;
        float stereoCoeff; // 45 ms mid and side envelopes
        ReverbTailSuppressor::Coefficients suppressor;
        LateReverbSuppressor::Coefficients late; // in a space: active while its amount is above 0

        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared,
                                  const RateCoefficients& rate) noexcept;

        // The share of the way from one set to another, value by value; whether it is
        // active is the later set's.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    void reset() noexcept;

    // left and right hold length input samples each (the same pointer for a mono input);
    // stereo says whether two channels are rendered.
    template <bool lanePasses>
    void process (const float* left, const float* right, int length, bool stereo, const Coefficients& c,
                  const VectorMath::Functions& math, StereoFloat* out) noexcept;

private:
    // The input's mid and side envelopes; returns the side-to-mid measure, 0..1.
    float followStereoEnvelopes (float left, float right, bool stereo, float stereoCoeff) noexcept;
    static StereoFloat narrowTail (StereoFloat suppressed, StereoFloat tailScores, float sideRatio, float tailAmount) noexcept;

    ReverbTailSuppressor suppressor;
    LateReverbSuppressor lateSuppressor;
    bool lateWorking = false; // the late-field suppressor ran on the last chunk
    float midEnv = 0.0f;
    float sideEnv = 0.0f;

    StereoFloat inputChunk[chunkLength];
    float sideRatioChunk[chunkLength];
    StereoFloat scoreChunk[chunkLength];
};
forcedinline float InputConditioner::followStereoEnvelopes (float left, float right, bool stereo, float stereoCoeff) noexcept
{
    if (! stereo)
    {
        midEnv = lowPassStep (midEnv, std::abs (left), stereoCoeff);
        sideEnv = lowPassStep (sideEnv, 0.0f, stereoCoeff);
        return 0.0f;
    }
    midEnv = lowPassStep (midEnv, std::abs ((right + left) * 0.5f), stereoCoeff);
    sideEnv = lowPassStep (sideEnv, std::abs ((left - right) * 0.5f), stereoCoeff);
    return clamp ((sideEnv / (midEnv + 0.000001f) - 0.08f) * 1.85f, 0.0f, 1.0f);
}

forcedinline StereoFloat InputConditioner::narrowTail (StereoFloat suppressed, StereoFloat tailScores, float sideRatio,
                                                       float tailAmount) noexcept
{
    // Narrow the side while the input sounds like a tail.
    const float scores = tailScores.right() + tailScores.left();
    const float narrow = clamp (1.0f - scores * 0.5f * tailAmount * (sideRatio * 0.56f + 0.36f), 0.28f, 1.0f);
    const float mid = (suppressed.right() + suppressed.left()) * 0.5f;
    const float side = (suppressed.left() - suppressed.right()) * 0.5f * narrow;
    return { mid + side, mid - side };
}

template <bool lanePasses>
forcedinline void InputConditioner::process (const float* left, const float* right, int length, bool stereo,
                                             const Coefficients& c, const VectorMath::Functions& math, StereoFloat* out) noexcept
{
    if (! c.active)
    {
        for (int n = 0; n < length; ++n)
            out[n] = { left[n], right[n] };
        if (c.late.amount > 0.0f)
        {
            if (! lateWorking)
                lateSuppressor.resume();
            lateSuppressor.process (out, length, c.late, out);
        }
        lateWorking = c.late.amount > 0.0f;
        // The envelopes decay towards 0, to resume from near it after a pause.
        for (int n = 0; n < length; ++n)
        {
            midEnv *= 0.98f;
            sideEnv *= 0.98f;
        }
        suppressor.clearTailScore();
        return;
    }

    for (int n = 0; n < length; ++n)
    {
        inputChunk[n] = { left[n], right[n] };
        sideRatioChunk[n] = followStereoEnvelopes (left[n], right[n], stereo, c.stereoCoeff);
    }
    lateWorking = false;
    suppressor.process<lanePasses> (inputChunk, sideRatioChunk, length, c.suppressor, math, out, scoreChunk);
    if (stereo)
        for (int n = 0; n < length; ++n)
            out[n] = narrowTail (out[n], scoreChunk[n], sideRatioChunk[n], c.tailAmount);
}
} // namespace quillaro
