#pragma once

// One block's view of the two-channel ring of conditioned input. Reads lie a
// fractional number of samples behind the write position and interpolate linearly.
class DelayRing
{
public:
    // size <= 1 means the ring was never prepared: reads give 0 and writes are dropped.
    DelayRing (float* left, float* right, int ringSize, int position) noexcept
        : channels { left, right }, size (ringSize), writePosition (position)
    {
    }

    float readDelayed (int channel, float delaySamples) const noexcept;

    void write (float left, float right) noexcept
    {
        if (size <= 1)
            return;
        channels[0][writePosition] = left;
        channels[1][writePosition] = right;
    }

    void advance() noexcept
    {
        if (++writePosition >= size)
            writePosition = 0;
    }

    int getWritePosition() const noexcept { return writePosition; }

private:
    float* channels[2];
    int size;
    int writePosition;
};

inline float DelayRing::readDelayed (int channel, float delaySamples) const noexcept
{
    if (size <= 1)
        return 0.0f;

    const float longest = static_cast<float> (size - 2);
    const float delay = delaySamples < 0.0f ? 0.0f : (delaySamples < longest ? delaySamples : longest);

    float position = static_cast<float> (writePosition) - delay;
    if (position < 0.0f)
        position += static_cast<float> (size);

    int i = static_cast<int> (position);
    const float fraction = position - static_cast<float> (i);
    // A delay a hair above a whole number can round the wrapped position up to
    // exactly size; that sample is the one at 0.
    if (i >= size)
        i -= size;
    const int next = i + 1 < size ? i + 1 : 0;

    const float* ring = channels[channel];
    const float a = ring[i];
    const float b = ring[next];
    return a + (b - a) * fraction;
}
