#pragma once

#include "dsp/DelayRing.h"

#include <vector>

namespace quillaro
{
// Prepares ring to hold exactly these samples at its indices, with no room ahead, and
// puts its write position at writePosition.
inline void loadRing (DelayRing& ring, const std::vector<float>& left, const std::vector<float>& right, int writePosition = 0)
{
    const int size = static_cast<int> (left.size());
    ring.prepare (size, 0);
    for (int i = 0; i < size; ++i)
    {
        ring.write (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
        ring.advance();
    }
    ring.advance (writePosition);
}
} // namespace quillaro
