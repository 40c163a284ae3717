#pragma once

#include <cstddef>

namespace quillaro
{
// The share of the way from one value to another: from + (to - from) * share, which is
// from itself at share 0 and, for equal values, at any share.
inline float blend (float from, float to, float share) noexcept { return from + (to - from) * share; }

template <size_t size>
inline void blendArray (float (&out)[size], const float (&from)[size], const float (&to)[size], float share) noexcept
{
    for (size_t i = 0; i < size; ++i)
        out[i] = blend (from[i], to[i], share);
}
} // namespace quillaro
