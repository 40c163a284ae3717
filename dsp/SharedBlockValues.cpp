/*
 * Turns one block's move targets into the clamped depths and shares and the follower coefficients
 * that the stages' coefficient makers read. Distance and movement come first because the depth,
 * darkness, spread and width values are built from them, so those assignments can't be reordered
 * freely.
 */
#include "dsp/SharedBlockValues.h"

#include "dsp/Clamp.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
SharedBlockValues SharedBlockValues::make (const MoveTargets& t, bool monoToStereo, const RateCoefficients& rate) noexcept
{
    SharedBlockValues v;
    v.farNorm = clamp ((t.targetMetres - 1.0f) / 19.0f, 0.0f, 1.0f);
    // farNorm is already clamped, so pow never gets a negative base, which would give NaN here.
    v.moveFar = clamp (std::pow (v.farNorm, 0.85f) * t.moving, 0.0f, 1.0f);
    // With moving at 1, a 17 m target gives 3 / 6 = 0.5, and 20 m or more gives 1.
    v.moveVeryFar = clamp ((t.targetMetres - 14.0f) * t.moving / 6.0f, 0.0f, 1.0f);
    v.diffuseDepth = clamp ((t.diffusion * 0.4f + 0.34f + t.bodyMix * 0.26f) * v.moveFar, 0.0f, 1.0f);
    v.roomDepth = clamp (v.moveFar * 0.6f + v.diffuseDepth * 0.4f, 0.0f, 1.0f);
    v.darkShare = clamp (v.farNorm * 0.3f + 0.55f + t.diffusion * 0.22f - t.roomCharacterScaled * 0.1f + v.diffuseDepth * 0.1f,
                         0.25f, 0.97f);

    // A mono source on a stereo output always gets some spread.
    const float monoSpread = monoToStereo ? clamp (t.diffusion * 0.45f + 0.3f + v.farNorm * 0.25f, 0.0f, 1.0f) : 0.0f;
    v.spread = clamp (
        std::max ((t.reflectionCeiling * 0.44f + 0.24f + t.diffusion * 0.16f) * v.moveFar + v.moveVeryFar * 0.24f, monoSpread),
        0.0f, 1.0f);
    v.outputWidth = clamp (v.moveFar * 0.2f + v.spread * 0.1f + v.moveVeryFar * 0.22f, 0.0f, 0.85f);
    v.tailAmount = clamp (std::pow (t.deReverbAmount, 0.6f), 0.0f, 1.0f);
    v.moveCoeff = rate.decayCoeff (0.02);
    v.stereoCoeff = 1.0f - rate.decayCoeff (0.045);
    return v;
}
} // namespace quillaro
