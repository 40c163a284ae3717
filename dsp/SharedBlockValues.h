#pragma once

#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"

namespace quillaro
{
// Values of one block that several stages share, derived from the block's targets.
struct SharedBlockValues
{
    float farNorm = 0.0f;     // target distance beyond 1 m, as a share of the 19 m to 20 m
    float moveFar = 0.0f;     // how far the move reaches, 0 when not moving
    float moveVeryFar = 0.0f; // the part of the target beyond 14 m, 0 when not moving
    float diffuseDepth = 0.0f;
    float roomDepth = 0.0f;
    float darkShare = 0.0f;   // share of the darker second low-pass in the room
    float spread = 0.0f;      // stereo decorrelation of the reflections
    float outputWidth = 0.0f; // final stereo widening
    float tailAmount = 0.0f;  // strength of the reverb-tail suppressor
    float moveCoeff = 0.0f;   // 20 ms follower of the moving flag
    float stereoCoeff = 0.0f; // 45 ms mid and side envelopes

    static SharedBlockValues make (const MoveTargets& targets, bool monoToStereo, const RateCoefficients& rate) noexcept;
};
} // namespace quillaro
