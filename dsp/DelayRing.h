#pragma once

// One block's view of the two-channel ring of conditioned input. Reads lie a
// fractional number of samples behind the write position and interpolate linearly.
class DelayRing
{
public:
    // size <= 1 means the ring was never prepared: readDelayed gives 0 and writes are dropped.
    DelayRing (float* left, float* right, int ringSize, int position) noexcept
        : channels { left, right },
          size (ringSize),
          sizeF (static_cast<float> (ringSize)),
          longestDelay (static_cast<float> (ringSize - 2)),
          writePosition (position),
          writePositionF (static_cast<float> (position))
    {
    }

    bool isPrepared() const noexcept { return size > 1; }

    // Delays below 0 read the sample just written; delays beyond size - 2 read the oldest.
    float clampDelay (float delaySamples) const noexcept
    {
        return delaySamples < 0.0f ? 0.0f : (delaySamples < longestDelay ? delaySamples : longestDelay);
    }

    float readDelayed (int channel, float delaySamples) const noexcept
    {
        return isPrepared() ? readClamped (channel, clampDelay (delaySamples)) : 0.0f;
    }

    // For a prepared ring and a delay that clampDelay has already limited.
    float readClamped (int channel, float delay) const noexcept;

    void write (float left, float right) noexcept
    {
        if (! isPrepared())
            return;
        channels[0][writePosition] = left;
        channels[1][writePosition] = right;
    }

    void advance() noexcept
    {
        ++writePosition;
        writePositionF += 1.0f;
        if (writePosition >= size)
        {
            writePosition = 0;
            writePositionF = 0.0f;
        }
    }

    int getWritePosition() const noexcept { return writePosition; }

private:
    float* channels[2];
    int size;
    float sizeF;
    float longestDelay;
    int writePosition;
    float writePositionF; // the same position as a float, exact below 2^24
};

inline float DelayRing::readClamped (int channel, float delay) const noexcept
{
    float position = writePositionF - delay;
    if (position < 0.0f)
        position += sizeF;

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
