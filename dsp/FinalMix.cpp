/*
 * Builds the per-block coefficients that step reads for the dry/processed crossfade and the
 * widening, and blends two such sets for points in between.
 */
#include "dsp/FinalMix.h"

#include "dsp/Blend.h"

namespace quillaro
{
FinalMix::Coefficients FinalMix::Coefficients::make (const MoveTargets& targets, const SharedBlockValues& shared,
                                                     bool stereo) noexcept
{
    Coefficients c;
    c.moving = targets.moving;
    c.moveCoeff = shared.moveCoeff;
    // step writes outRight whenever this is set, so a mono render must leave it false.
    c.widening = stereo && shared.outputWidth > 0.0001f;
    // At outputWidth 1 the side gain is 2 and both channels scale by 1 / 1.22, about 0.82.
    c.widthNorm = 1.0f / (shared.outputWidth * 0.22f + 1.0f);
    c.sideWidth = shared.outputWidth + 1.0f;
    return c;
}

FinalMix::Coefficients FinalMix::Coefficients::between (const Coefficients& from, const Coefficients& to, float share) noexcept
{
    Coefficients c = to;
    for (const auto field :
         { &Coefficients::moving, &Coefficients::moveCoeff, &Coefficients::sideWidth, &Coefficients::widthNorm })
        c.*field = blend (from.*field, to.*field, share);
    c.widening = from.widening || to.widening;
    return c;
}
} // namespace quillaro
