#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// The signal path's two one-pole forms. They round differently, and each state was
// tuned with the form it uses, so they are kept apart.

// Low-pass: s <- s + (x - s) * c, with c from RateCoefficients::onePoleCoeff. It steps
// towards its input by the share c of the distance.
template <typename Value, typename Coefficient>
inline Value lowPassStep (Value state, Value input, Coefficient c) noexcept
{
    return state + (input - state) * c;
}

// Follower: s <- (s - x) * d + x, with d from RateCoefficients::decayCoeff. It keeps the
// share d of its distance to the target.
template <typename Value, typename Coefficient>
inline Value followStep (Value state, Value target, Coefficient d) noexcept
{
    return (state - target) * d + target;
}

// The power gain of the low-pass one-pole at angular frequency w, given as cos w, after
// a power gain of gainSquared:
// |H|^2 = gainSquared c^2 / (1 - 2 (1 - c) cos w + (1 - c)^2).
inline double lowPassPowerGain (double c, double cosW, double gainSquared = 1.0) noexcept
{
    const double keep = 1.0 - c;
    return gainSquared * c * c / (1.0 - 2.0 * keep * cosW + keep * keep);
}

// A follower whose next step would leave it where it is: the share d of its distance
// rounds back to the whole distance, which happens up to ulp / (2 (1 - d)) short of the
// target (for d near 1, hundreds of units in the last place). Such a follower has come
// as near as single precision takes it, and lands on the target; any other stays.
template <typename Coefficient>
inline float landFollower (float state, float target, Coefficient d) noexcept
{
    return juce::exactlyEqual (followStep (state, target, d), state) ? target : state;
}
// A low-pass step towards a gain's target that lands on it where the step no longer
// moves it, so that a changed setting ends exactly where a fresh start would.
inline float lowPassStepLanding (float state, float target, float c) noexcept
{
    const float next = lowPassStep (state, target, c);
    return juce::exactlyEqual (next, state) ? target : next;
}
} // namespace quillaro
