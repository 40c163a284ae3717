#pragma once

#include "dsp/StereoFloat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE2__) || defined(_M_X64)
#    include <emmintrin.h>
#endif

namespace quillaro
{
// The two-channel ring of conditioned input. It owns its storage and its write position.
// Reads lie a fractional number of samples behind a position and interpolate linearly.
// A run of samples may be written ahead of the position being read, so that a whole
// chunk is in place before any stage reads it.
class DelayRing
{
public:
    DelayRing() = default;
    // The read pointers point into the ring's own storage, which a move keeps and a copy
    // would not.
    DelayRing (const DelayRing&) = delete;
    DelayRing& operator= (const DelayRing&) = delete;
    DelayRing (DelayRing&&) = default;
    DelayRing& operator= (DelayRing&&) = default;

    // ringSize samples hold delays up to ringSize - 2; aheadSamples more leave room for a
    // run written ahead. Allocates when the ring grows. Leaves it silent, at position 0.
    void prepare (int ringSize, int aheadSamples);

    // Silence, and the write position back at 0.
    void reset() noexcept;

    // Before preparation (a size of 1 or less), reads give 0 and writes are dropped.
    bool isPrepared() const noexcept { return size > 1; }
    int getSize() const noexcept { return size; }
    int getWritePosition() const noexcept { return writePosition; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    // Delays below 0 read the sample just written; delays beyond size - 2 read the oldest.
    float clampDelay (float delaySamples) const noexcept
    {
        return delaySamples < 0.0f ? 0.0f : (delaySamples < longestDelay ? delaySamples : longestDelay);
    }

    // At the write position: delay 0 is the sample written there last.
    float readDelayed (int channel, float delaySamples) const noexcept
    {
        return isPrepared() ? readClamped (channel, clampDelay (delaySamples), writePosition) : 0.0f;
    }

    // The write position n samples on.
    int positionAhead (int n) const noexcept
    {
        const int position = writePosition + n;
        return position >= storageSize ? position - storageSize : position;
    }

    // For a prepared ring and a delay that clampDelay has already limited; at is where
    // delay 0 lies.
    float readClamped (int channel, float delay, int at) const noexcept;

    // readClamped for count delays at once, bit for bit the same, with the channel
    // alternating: even reads from firstChannel, odd reads from the other one. Both
    // channels' taps of one delay line thus come out side by side.
    template <int count>
    void readAlternating (int firstChannel, const float* delays, float* samples, int at) const noexcept;

    // readAlternating at each of the next length positions from the write position on,
    // whose samples have been written ahead: out[n * count + k] is read k at the write
    // position n samples on.
    template <int count>
    void readAlternatingRun (int firstChannel, const float* delays, int length, float* out) const noexcept;

    // Both channels' readClamped, blended with a four-point (cubic Lagrange) read by
    // fourPointShare: the four-point read's level does not ripple with the fraction
    // between samples as the two-point read's does, which a moving delay would turn into
    // a buzz. At share 0 these are readClamped's values to the bit; delays of 1 and less
    // read two points alone.
    StereoFloat readBothBlended (float delay, int at, float fourPointShare) const noexcept;

    // At the write position, which stays.
    void write (float left, float right) noexcept
    {
        if (! isPrepared())
            return;
        channels[0][writePosition] = left;
        channels[1][writePosition] = right;
    }

    // length samples from the write position on, which stays; at most the ahead room
    // given to prepare, plus one.
    forcedinline void writeRun (const StereoFloat* samples, int length) noexcept
    {
        for (int n = 0; n < length; ++n)
        {
            const int at = positionAhead (n);
            channels[0][at] = samples[n].left();
            channels[1][at] = samples[n].right();
        }
    }

    // Moves the write position to another ring's, and fills the count samples before it
    // with that ring's reads delay + 1 ... delay + count samples back from there: this
    // ring then holds what the other held, delayed. Both must be prepared alike.
    void followDelayed (const DelayRing& other, float delay, int count) noexcept;

    void advance (int count = 1) noexcept
    {
        if (isPrepared())
            writePosition = positionAhead (count);
    }

private:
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

#if defined(__SSE2__) || defined(_M_X64)
    bool readRunsOfFour (int firstChannel, const float* delays, int length, float* out, int stride) const noexcept;
#endif

    juce::AudioBuffer<float> buffer;
    float* channels[2] {};
    int size = 0;        // the ring that delays are limited to
    int storageSize = 0; // the ring and the room ahead; positions wrap here
    float longestDelay = 0.0f;
    int writePosition = 0;
};

inline float DelayRing::readClamped (int channel, float delay, int at) const noexcept
{
    const auto [samplesBack, weight] = split (delay);
    // The delay is at most size - 2, so one wrap brings the index into the ring.
    int i = at - samplesBack;
    if (i < 0)
        i += storageSize;
    const int next = i + 1 < storageSize ? i + 1 : 0;

    const float* ring = channels[channel];
    const float a = ring[i];
    const float b = ring[next];
    return a + (b - a) * weight;
}

// Forced inline: as a call it stores and reloads what the caller keeps in registers.
template <int count>
forcedinline void DelayRing::readAlternating (int firstChannel, const float* delays, float* samples, int at) const noexcept
{
    const float* even = channels[firstChannel];
    const float* odd = channels[1 - firstChannel];
#if defined(__SSE2__) || defined(_M_X64)
    // Four reads at a time with the same arithmetic as the single read: lane by lane SSE
    // gives the scalar results, and truncation matches the int cast for these delays.
    static_assert (count % 4 == 0, "reads go in groups of four");
    const __m128i position = _mm_set1_epi32 (at);
    const __m128i sizeI = _mm_set1_epi32 (storageSize);
    const __m128i lastI = _mm_set1_epi32 (storageSize - 1);
    for (int group = 0; group < count; group += 4)
    {
        // split() four at a time: a true comparison is -1, so subtracting it adds 1.
        const __m128 delay = _mm_loadu_ps (delays + group);
        const __m128i whole = _mm_cvttps_epi32 (delay);
        const __m128i samplesBack = _mm_sub_epi32 (whole, _mm_castps_si128 (_mm_cmpgt_ps (delay, _mm_cvtepi32_ps (whole))));
        const __m128 weight = _mm_sub_ps (_mm_cvtepi32_ps (samplesBack), delay);

        __m128i index = _mm_sub_epi32 (position, samplesBack);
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
        samples[k] = readClamped (k % 2 == 0 ? firstChannel : 1 - firstChannel, delays[k], at);
#endif
}

template <int count>
forcedinline void DelayRing::readAlternatingRun (int firstChannel, const float* delays, int length, float* out) const noexcept
{
    static_assert (count % 4 == 0, "reads go in groups of four");
    for (int group = 0; group < count; group += 4)
    {
#if defined(__SSE2__) || defined(_M_X64)
        if (readRunsOfFour (firstChannel, delays + group, length, out + group, count))
            continue;
#endif
        for (int n = 0; n < length; ++n)
            readAlternating<4> (firstChannel, delays + group, out + n * count + group, positionAhead (n));
    }
}

inline StereoFloat DelayRing::readBothBlended (float delay, int at, float fourPointShare) const noexcept
{
    const auto [samplesBack, f] = split (delay);
    int i = at - samplesBack;
    if (i < 0)
        i += storageSize;
    if (! (delay > 1.0f) || i < 1 || i + 2 >= storageSize)
        return { readClamped (0, delay, at), readClamped (1, delay, at) };
    const float *left = channels[0] + i, *right = channels[1] + i;
    const StereoFloat before (left[-1], right[-1]), a (left[0], right[0]), b (left[1], right[1]), after (left[2], right[2]);
    const StereoFloat twoPoint = a + (b - a) * f;
    // Lagrange weights of the points at -1, 0, 1 and 2 for the position f.
    const float fPlus = f + 1.0f, fMinus = f - 1.0f, fMinus2 = f - 2.0f;
    const StereoFloat fourPoint = -f * fMinus * fMinus2 * (1.0f / 6.0f) * before + fPlus * fMinus * fMinus2 * 0.5f * a
        - fPlus * f * fMinus2 * 0.5f * b + fPlus * f * fMinus * (1.0f / 6.0f) * after;
    return twoPoint + (fourPoint - twoPoint) * fourPointShare;
}

#if defined(__SSE2__) || defined(_M_X64)
// A read's weight depends on its delay alone, and its two neighbours run along the ring
// as the position advances; while neither wraps, four samples of one read come from two
// unaligned loads. Returns false, having written nothing, for any other group.
forcedinline bool DelayRing::readRunsOfFour (int firstChannel, const float* delays, int length, float* out,
                                             int stride) const noexcept
{
    int start[4];
    float weight[4];
    for (int k = 0; k < 4; ++k)
    {
        const auto [samplesBack, w] = split (delays[k]);
        start[k] = writePosition - samplesBack;
        if (start[k] < 0)
            start[k] += storageSize;
        // The last read's newer neighbour, at start + length, must still lie in the ring.
        if (start[k] + length > storageSize - 1)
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
} // namespace quillaro
