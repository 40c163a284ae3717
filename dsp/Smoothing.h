#pragma once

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
} // namespace quillaro
