/*
 * Turns block settings into the conditioner's coefficients, blends two such sets during a change,
 * and clears the running state. The per-sample work is in the header, where process reads these
 * coefficients and advances that state.
 */
#include "dsp/InputConditioner.h"

#include "dsp/Blend.h"
#include "dsp/Clamp.h"
#include "dsp/Smoothing.h"

#include <cmath>

namespace quillaro
{
InputConditioner::Coefficients InputConditioner::Coefficients::make (const MoveTargets& targets, const SharedBlockValues& shared,
                                                                     const RateCoefficients& rate) noexcept
{
    Coefficients c;
    // While this is true, process skips the late-field suppressor, whatever amount lateCut gives
    // it.
    c.active = targets.deReverbAmount > 0.0001f;
    c.tailAmount = shared.tailAmount;
    c.stereoCoeff = shared.stereoCoeff;
    c.suppressor = ReverbTailSuppressor::Coefficients::make (shared.tailAmount, rate);
    c.late = LateReverbSuppressor::Coefficients::make (targets.lateCut, rate);
    return c;
}

void InputConditioner::reset() noexcept
{
    suppressor.reset();
    lateSuppressor.reset();
    // With this false, the next chunk that uses the late-field suppressor calls its resume()
    // first.
    lateWorking = false;
    midEnv = 0.0f;
    sideEnv = 0.0f;
}

InputConditioner::Coefficients InputConditioner::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                                        float share) noexcept
{
    Coefficients c = to;
    c.tailAmount = blend (from.tailAmount, to.tailAmount, share);
    c.stereoCoeff = blend (from.stereoCoeff, to.stereoCoeff, share);
    c.late = LateReverbSuppressor::Coefficients::between (from.late, to.late, share);
    using Suppressor = ReverbTailSuppressor::Coefficients;
    // A field left out of this list keeps the later set's value from the copy above, so it would
    // jump at once instead of moving with share.
    for (const auto field :
         { &Suppressor::tailAmount, &Suppressor::peakDecay, &Suppressor::averageCoeff, &Suppressor::scoreRise,
           &Suppressor::scoreFall, &Suppressor::splitCoeff, &Suppressor::envelopeAttack, &Suppressor::envelopeRelease,
           &Suppressor::onsetAttack, &Suppressor::onsetRelease, &Suppressor::lowSmoothCoeff, &Suppressor::highSmoothCoeff })
        c.suppressor.*field = blend (from.suppressor.*field, to.suppressor.*field, share);
    return c;
}
} // namespace quillaro
