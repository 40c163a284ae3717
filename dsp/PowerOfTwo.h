#pragma once

namespace quillaro
{
// The smallest power of two that is at least n: the size of a ring that a mask can wrap.
inline int powerOfTwoAtLeast (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace quillaro
