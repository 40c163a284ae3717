#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#    include <emmintrin.h>
#    define QUILLARO_STEREO_SSE2 1
#else
#    define QUILLARO_STEREO_SSE2 0
#endif

namespace quillaro
{
// One sample of both channels: left in lane 0, right in lane 1. Every operation works
// lane by lane with the rounding of the scalar operation it stands for, so a stage
// written on StereoFloat gives, channel for channel, the bits of the same stage written
// on float; it only does the two channels' arithmetic in one instruction.
struct StereoMask;

struct StereoFloat
{
#if QUILLARO_STEREO_SSE2
    __m128 lanes; // lanes 2 and 3 carry nothing

    StereoFloat (float both = 0.0f) noexcept : lanes (_mm_set1_ps (both)) {}
    explicit StereoFloat (__m128 v) noexcept : lanes (v) {}
    StereoFloat (float left, float right) noexcept : lanes (_mm_setr_ps (left, right, 0.0f, 0.0f)) {}

    // Two adjacent floats: left first.
    static StereoFloat load (const float* pair) noexcept
    {
        // __m64 may alias floats; one 8-byte load.
        return StereoFloat (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (pair)));
    }

    // To two adjacent floats: left first.
    void storePair (float* pair) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (pair), lanes); }

    float left() const noexcept { return _mm_cvtss_f32 (lanes); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1))); }
    StereoFloat swapped() const noexcept { return StereoFloat (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (3, 2, 0, 1))); }

    friend StereoFloat operator+ (StereoFloat a, StereoFloat b) noexcept { return StereoFloat (_mm_add_ps (a.lanes, b.lanes)); }
    friend StereoFloat operator- (StereoFloat a, StereoFloat b) noexcept { return StereoFloat (_mm_sub_ps (a.lanes, b.lanes)); }
    friend StereoFloat operator* (StereoFloat a, StereoFloat b) noexcept { return StereoFloat (_mm_mul_ps (a.lanes, b.lanes)); }
    friend StereoFloat operator/ (StereoFloat a, StereoFloat b) noexcept { return StereoFloat (_mm_div_ps (a.lanes, b.lanes)); }
#else
    float l, r;

    StereoFloat (float both = 0.0f) noexcept : l (both), r (both) {}
    StereoFloat (float left, float right) noexcept : l (left), r (right) {}

    static StereoFloat load (const float* pair) noexcept { return { pair[0], pair[1] }; }
    void storePair (float* pair) const noexcept
    {
        pair[0] = l;
        pair[1] = r;
    }

    float left() const noexcept { return l; }
    float right() const noexcept { return r; }
    StereoFloat swapped() const noexcept { return { r, l }; }

    friend StereoFloat operator+ (StereoFloat a, StereoFloat b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoFloat operator- (StereoFloat a, StereoFloat b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoFloat operator* (StereoFloat a, StereoFloat b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend StereoFloat operator/ (StereoFloat a, StereoFloat b) noexcept { return { a.l / b.l, a.r / b.r }; }
#endif

    float operator[] (int channel) const noexcept { return channel == 0 ? left() : right(); }

    friend StereoMask operator<(StereoFloat a, StereoFloat b) noexcept;
    friend StereoMask operator> (StereoFloat a, StereoFloat b) noexcept;
};

// Which lanes a comparison held for.
struct StereoMask
{
#if QUILLARO_STEREO_SSE2
    __m128 bits;
#else
    bool l, r;
#endif
};

#if QUILLARO_STEREO_SSE2
inline StereoMask operator<(StereoFloat a, StereoFloat b) noexcept { return { _mm_cmplt_ps (a.lanes, b.lanes) }; }
inline StereoMask operator> (StereoFloat a, StereoFloat b) noexcept { return { _mm_cmpgt_ps (a.lanes, b.lanes) }; }

// mask ? ifTrue : ifFalse, lane by lane and without a branch.
inline StereoFloat select (StereoMask mask, StereoFloat ifTrue, StereoFloat ifFalse) noexcept
{
    return StereoFloat (_mm_or_ps (_mm_and_ps (mask.bits, ifTrue.lanes), _mm_andnot_ps (mask.bits, ifFalse.lanes)));
}

inline StereoFloat abs (StereoFloat x) noexcept { return StereoFloat (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.lanes)); }

// As std::max (a, b): (a < b) ? b : a.
inline StereoFloat max (StereoFloat a, StereoFloat b) noexcept { return StereoFloat (_mm_max_ps (b.lanes, a.lanes)); }

// As std::min (a, b): (b < a) ? b : a.
inline StereoFloat min (StereoFloat a, StereoFloat b) noexcept { return StereoFloat (_mm_min_ps (b.lanes, a.lanes)); }
#else
inline StereoMask operator<(StereoFloat a, StereoFloat b) noexcept { return { a.l < b.l, a.r < b.r }; }
inline StereoMask operator> (StereoFloat a, StereoFloat b) noexcept { return { a.l > b.l, a.r > b.r }; }

inline StereoFloat select (StereoMask mask, StereoFloat ifTrue, StereoFloat ifFalse) noexcept
{
    return { mask.l ? ifTrue.l : ifFalse.l, mask.r ? ifTrue.r : ifFalse.r };
}

inline StereoFloat abs (StereoFloat x) noexcept { return { std::abs (x.l), std::abs (x.r) }; }
inline StereoFloat max (StereoFloat a, StereoFloat b) noexcept { return { a.l < b.l ? b.l : a.l, a.r < b.r ? b.r : a.r }; }
inline StereoFloat min (StereoFloat a, StereoFloat b) noexcept { return { b.l < a.l ? b.l : a.l, b.r < a.r ? b.r : a.r }; }
#endif

// The one-lane form, for arithmetic written once for StereoFloat and float; without it
// a float would turn into a StereoFloat here.
inline float abs (float x) noexcept { return std::abs (x); }

// As the scalar clamp: lo below the range, hi above it, x otherwise (lo <= hi).
inline StereoFloat clamp (StereoFloat x, float lo, float hi) noexcept { return max (min (x, hi), lo); }

// Lane arrays hold what a library call reads and writes over a run of samples: with two
// channels, both values of sample n side by side at 2n; with one, sample n's left value
// at n and no right value, which reads back as 0.
inline void putLanes (StereoFloat v, float* lanes, int n, bool stereo) noexcept
{
    if (stereo)
        v.storePair (lanes + 2 * n);
    else
        lanes[n] = v.left();
}

inline StereoFloat takeLanes (const float* lanes, int n, bool stereo) noexcept
{
    return stereo ? StereoFloat::load (lanes + 2 * n) : StereoFloat (lanes[n], 0.0f);
}

// A scalar function, such as a library call, applied to each channel; without
// rightChannelToo the right lane is left at 0 and the call is saved.
template <typename Function>
StereoFloat perChannel (StereoFloat x, Function&& function, bool rightChannelToo = true) noexcept
{
    return { function (x.left()), rightChannelToo ? function (x.right()) : 0.0f };
}
} // namespace quillaro
