#pragma once

#include <juce_core/juce_core.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

// One block's view of the two-channel ring of conditioned input. Reads lie a
// fractional number of samples behind the write position and interpolate linearly.
class DelayRing
{
public:
    // size <= 1 means the ring was never prepared: readDelayed gives 0 and writes are dropped.
    DelayRing (float* left, float* right, int ringSize, int position) noexcept
        : channels { left, right },
          size (ringSize),
          longestDelay (static_cast<float> (ringSize - 2)),
          writePosition (position)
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

    // readClamped for count delays at once, bit for bit the same, with the channel
    // alternating: even reads from firstChannel, odd reads from the other one. Both
    // channels' taps of one delay line thus come out side by side.
    template <int count>
    void readAlternating (int firstChannel, const float* delays, float* samples) const noexcept;

    // readAlternating for the next length write positions at once, as if the ring
    // advanced between them without being written: out[n * count + k] is read k at the
    // write position n samples on. Every delay must exceed length, so that none of the
    // reads reaches a sample that the next length writes replace.
    template <int count>
    void readAlternatingAhead (int firstChannel, const float* delays, int length, float* out) const noexcept;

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
        if (writePosition >= size)
            writePosition = 0;
    }

    int getWritePosition() const noexcept { return writePosition; }

private:
#if defined(__SSE2__) || defined(_M_X64)
    bool readRunsOfFour (int firstChannel, const float* delays, int length, float* out, int stride) const noexcept;
#endif

    // A delay d reads ceil (d) samples back and interpolates towards the next newer
    // sample by ceil (d) - d: both come from the delay alone, so a read gives the same
    // result wherever the write position stands. A whole delay reads its sample exactly.
    struct Split
    {
        int samplesBack; // ceil (delay)
        float weight;    // ceil (delay) - delay, exact for delays of 1 and more
    };
    static Split split (float delay) noexcept
    {
        const int whole = static_cast<int> (delay);
        const int samplesBack = whole + (delay > static_cast<float> (whole) ? 1 : 0);
        return { samplesBack, static_cast<float> (samplesBack) - delay };
    }

    float* channels[2];
    int size;
    float longestDelay;
    int writePosition;
};

inline float DelayRing::readClamped (int channel, float delay) const noexcept
{
    const auto [samplesBack, weight] = split (delay);
    // The delay is at most size - 2, so one wrap brings the index into the ring.
    int i = writePosition - samplesBack;
    if (i < 0)
        i += size;
    const int next = i + 1 < size ? i + 1 : 0;

    const float* ring = channels[channel];
    const float a = ring[i];
    const float b = ring[next];
    return a + (b - a) * weight;
}

// Forced inline: as a call it stores and reloads what the caller keeps in registers.
template <int count>
forcedinline void DelayRing::readAlternating (int firstChannel, const float* delays, float* samples) const noexcept
{
    const float* even = channels[firstChannel];
    const float* odd = channels[1 - firstChannel];
#if defined(__SSE2__) || defined(_M_X64)
    // Four reads at a time with the same arithmetic as the single read: lane by lane SSE
    // gives the scalar results, and truncation matches the int cast for these delays.
    static_assert (count % 4 == 0, "reads go in groups of four");
    const __m128i writeAt = _mm_set1_epi32 (writePosition);
    const __m128i sizeI = _mm_set1_epi32 (size);
    const __m128i lastI = _mm_set1_epi32 (size - 1);
    for (int group = 0; group < count; group += 4)
    {
        // split() four at a time: a true comparison is -1, so subtracting it adds 1.
        const __m128 delay = _mm_loadu_ps (delays + group);
        const __m128i whole = _mm_cvttps_epi32 (delay);
        const __m128i samplesBack = _mm_sub_epi32 (whole, _mm_castps_si128 (_mm_cmpgt_ps (delay, _mm_cvtepi32_ps (whole))));
        const __m128 weight = _mm_sub_ps (_mm_cvtepi32_ps (samplesBack), delay);

        __m128i index = _mm_sub_epi32 (writeAt, samplesBack);
        index = _mm_add_epi32 (index, _mm_and_si128 (_mm_cmplt_epi32 (index, _mm_setzero_si128()), sizeI));
        const __m128i next = _mm_andnot_si128 (_mm_cmpeq_epi32 (index, lastI), _mm_add_epi32 (index, _mm_set1_epi32 (1)));

        alignas (16) int indices[4], nexts[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (indices), index);
        _mm_store_si128 (reinterpret_cast<__m128i*> (nexts), next);
        const __m128 a = _mm_setr_ps (even[indices[0]], odd[indices[1]], even[indices[2]], odd[indices[3]]);
        const __m128 b = _mm_setr_ps (even[nexts[0]], odd[nexts[1]], even[nexts[2]], odd[nexts[3]]);
        _mm_storeu_ps (samples + group, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), weight)));
    }
#else
    (void) even;
    (void) odd;
    for (int k = 0; k < count; ++k)
        samples[k] = readClamped (k % 2 == 0 ? firstChannel : 1 - firstChannel, delays[k]);
#endif
}

template <int count>
void DelayRing::readAlternatingAhead (int firstChannel, const float* delays, int length, float* out) const noexcept
{
    static_assert (count % 4 == 0, "reads go in groups of four");
    for (int group = 0; group < count; group += 4)
    {
#if defined(__SSE2__) || defined(_M_X64)
        if (readRunsOfFour (firstChannel, delays + group, length, out + group, count))
            continue;
#endif
        DelayRing later (*this);
        for (int n = 0; n < length; ++n)
        {
            later.readAlternating<4> (firstChannel, delays + group, out + n * count + group);
            later.advance();
        }
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// A read's weight depends on its delay alone, and its two neighbours run along the ring
// as the write position advances; while neither wraps, four samples of one read come
// from two unaligned loads. Returns false, having written nothing, for any other group.
inline bool DelayRing::readRunsOfFour (int firstChannel, const float* delays, int length, float* out, int stride) const noexcept
{
    int start[4];
    float weight[4];
    for (int k = 0; k < 4; ++k)
    {
        // Every delay must exceed length, so that no read reaches a sample that the next
        // length writes replace.
        if (! (delays[k] > static_cast<float> (length)))
            return false;
        const auto [samplesBack, w] = split (delays[k]);
        start[k] = writePosition - samplesBack;
        if (start[k] < 0)
            start[k] += size;
        // The last read's newer neighbour, at start + length, must still lie in the ring.
        if (start[k] + length > size - 1)
            return false;
        weight[k] = w;
    }

    const float* even = channels[firstChannel];
    const float* odd = channels[1 - firstChannel];
    const float* read[4] { even + start[0], odd + start[1], even + start[2], odd + start[3] };
    const auto interpolate = [] (const float* at, __m128 f)
    {
        const __m128 a = _mm_loadu_ps (at);
        const __m128 b = _mm_loadu_ps (at + 1);
        return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), f));
    };

    const __m128 f0 = _mm_set1_ps (weight[0]), f1 = _mm_set1_ps (weight[1]);
    const __m128 f2 = _mm_set1_ps (weight[2]), f3 = _mm_set1_ps (weight[3]);
    int n = 0;
    for (; n + 4 <= length; n += 4)
    {
        // Four samples of each read, turned into four samples of the four reads.
        __m128 r0 = interpolate (read[0] + n, f0);
        __m128 r1 = interpolate (read[1] + n, f1);
        __m128 r2 = interpolate (read[2] + n, f2);
        __m128 r3 = interpolate (read[3] + n, f3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (out + n * stride, r0);
        _mm_storeu_ps (out + (n + 1) * stride, r1);
        _mm_storeu_ps (out + (n + 2) * stride, r2);
        _mm_storeu_ps (out + (n + 3) * stride, r3);
    }
    for (; n < length; ++n)
        for (int k = 0; k < 4; ++k)
            out[n * stride + k] = read[k][n] + (read[k][n + 1] - read[k][n]) * weight[k];
    return true;
}
#endif
