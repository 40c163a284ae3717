#include "dsp/InputConditioner.h"

#include "dsp/Clamp.h"
#include "dsp/Smoothing.h"

#include <cmath>

namespace quillaro
{
InputConditioner::Coefficients InputConditioner::Coefficients::make (const MoveTargets& targets, const SharedBlockValues& shared,
                                                                     const RateCoefficients& rate) noexcept
{
    Coefficients c;
    c.active = targets.deReverbAmount > 0.0001f;
    c.tailAmount = shared.tailAmount;
    c.stereoCoeff = shared.stereoCoeff;
    c.suppressor = ReverbTailSuppressor::Coefficients::make (shared.tailAmount, rate);
    return c;
}

void InputConditioner::reset() noexcept
{
    suppressor.reset();
    midEnv = 0.0f;
    sideEnv = 0.0f;
}

float InputConditioner::followStereoEnvelopes (float left, float right, bool stereo, float stereoCoeff) noexcept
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

StereoFloat InputConditioner::narrowTail (StereoFloat suppressed, StereoFloat tailScores, float sideRatio,
                                          float tailAmount) noexcept
{
    // Narrow the side while the input sounds like a tail.
    const float scores = tailScores.right() + tailScores.left();
    const float narrow = clamp (1.0f - scores * 0.5f * tailAmount * (sideRatio * 0.56f + 0.36f), 0.28f, 1.0f);
    const float mid = (suppressed.right() + suppressed.left()) * 0.5f;
    const float side = (suppressed.left() - suppressed.right()) * 0.5f * narrow;
    return { mid + side, mid - side };
}

void InputConditioner::process (const float* left, const float* right, int length, bool stereo, const Coefficients& c,
                                const VectorMath::Functions& math, StereoFloat* out) noexcept
{
    if (! c.active)
    {
        for (int n = 0; n < length; ++n)
            out[n] = { left[n], right[n] };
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
    suppressor.process (inputChunk, sideRatioChunk, length, c.suppressor, math, out, scoreChunk);
    if (stereo)
        for (int n = 0; n < length; ++n)
            out[n] = narrowTail (out[n], scoreChunk[n], sideRatioChunk[n], c.tailAmount);
}
} // namespace quillaro
