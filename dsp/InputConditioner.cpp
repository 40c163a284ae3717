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

} // namespace quillaro
