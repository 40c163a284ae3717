#pragma once

#include "dsp/ArrivalMotion.h"
#include "dsp/DelayRing.h"

namespace quillaro
{
// A chunk's reads of the ring while the arrival delay moves: count reads laid out as
// readAlternating lays them out, each at the arrival delay plus its own offset, which
// moves from offsetFrom to offsetTo over the chunk. In a crossfade, the reads at the old
// and at the new arrival delay are mixed by the fade's share. scratch holds count *
// length values.
template <int count>
forcedinline void readMoving (const DelayRing& ring, int firstChannel, const ArrivalMotion::Chunk& arrival,
                              const float* offsetFrom, const float* offsetTo, int length, float* out, float* scratch) noexcept
{
    ring.readMovingRun<count> (firstChannel, arrival.from, offsetFrom, offsetTo, length, out);
    if (! arrival.fading)
        return;
    ring.readMovingRun<count> (firstChannel, arrival.to, offsetFrom, offsetTo, length, scratch);
    for (int n = 0; n < length; ++n)
    {
        const float share = arrival.toShare[n];
        for (int k = 0; k < count; ++k)
        {
            float& value = out[n * count + k];
            value = value + (scratch[n * count + k] - value) * share;
        }
    }
}
} // namespace quillaro
