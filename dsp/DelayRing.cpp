/*
 * Sizes and clears the ring's storage, and refills one ring from another's delayed past; prepare
 * comes first, as it sets the sizes and channel pointers that reads and writes use.
 */
#include "dsp/DelayRing.h"

#include <algorithm>

namespace quillaro
{
void DelayRing::prepare (int ringSize, int aheadSamples)
{
    size = ringSize;
    storageSize = ringSize + aheadSamples;
    longestDelay = static_cast<float> (ringSize - 2);
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != storageSize)
        buffer.setSize (2, storageSize, false, true, true);
    // Taken afresh each time, since setSize may have moved the storage.
    channels[0] = buffer.getWritePointer (0);
    channels[1] = buffer.getWritePointer (1);
    reset();
}

void DelayRing::reset() noexcept
{
    buffer.clear();
    writePosition = 0;
}

void DelayRing::followDelayed (const DelayRing& other, float delay, int count) noexcept
{
    if (! isPrepared() || other.size != size)
        return;
    writePosition = other.writePosition;
    // Slot 0 back is left for the next write. With delay 10, the sample 3 back here is the other
    // ring's read 13 back.
    for (int i = 1; i <= std::min (count, size - 2); ++i)
    {
        int at = writePosition - i;
        if (at < 0)
            at += storageSize;
        for (int channel = 0; channel < 2; ++channel)
            channels[channel][at] =
                other.readClamped (channel, other.clampDelay (delay + static_cast<float> (i)), other.writePosition);
    }
}
} // namespace quillaro
