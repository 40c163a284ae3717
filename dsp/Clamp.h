#pragma once

namespace quillaro
{
// lo below the range, hi above it, x otherwise; the one clamp of the signal path and the model.
inline float clamp (float x, float lo, float hi) noexcept
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}
} // namespace quillaro
