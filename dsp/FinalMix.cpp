#include "dsp/FinalMix.h"

namespace quillaro
{
FinalMix::Coefficients FinalMix::Coefficients::make (const MoveTargets& targets, const SharedBlockValues& shared,
                                                     bool stereo) noexcept
{
    Coefficients c;
    c.moving = targets.moving;
    c.moveCoeff = shared.moveCoeff;
    c.widening = stereo && shared.outputWidth > 0.0001f;
    c.widthNorm = 1.0f / (shared.outputWidth * 0.22f + 1.0f);
    c.sideWidth = shared.outputWidth + 1.0f;
    return c;
}

} // namespace quillaro
