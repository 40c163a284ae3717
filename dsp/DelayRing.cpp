#include "dsp/DelayRing.h"

namespace quillaro
{
void DelayRing::prepare (int ringSize, int aheadSamples)
{
    size = ringSize;
    storageSize = ringSize + aheadSamples;
    longestDelay = static_cast<float> (ringSize - 2);
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != storageSize)
        buffer.setSize (2, storageSize, false, true, true);
    channels[0] = buffer.getWritePointer (0);
    channels[1] = buffer.getWritePointer (1);
    reset();
}

void DelayRing::reset() noexcept
{
    buffer.clear();
    writePosition = 0;
}
} // namespace quillaro
