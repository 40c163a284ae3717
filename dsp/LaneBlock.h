#pragma once

#include "dsp/Clamp.h"

#include <cmath>
#include <cstring>

#include <juce_core/juce_core.h>

// GCC and Clang have generic vectors that every x86-64 instruction set can hold.
#if defined(__GNUC__) || defined(__clang__)
#    define QUILLARO_LANE_BLOCKS 1
#else
#    define QUILLARO_LANE_BLOCKS 0
#endif

namespace quillaro
{
// The arithmetic between a stage's recurrences runs over a chunk's lane arrays (both
// channels of sample n at 2n) after the recurrences have filled them. overLanes hands
// a pass the lanes a block at a time: sixteen, as the compiler's generic vector, which
// is one AVX-512 register, two AVX2 or four SSE2 registers, whichever the rendering is
// compiled for; or one, as a float, where there are no such vectors. Every operation
// goes lane by lane with the rounding of the float operation, and clamp and abs choose
// as the float forms do, so a formula written once gives the same bits either way.
#if QUILLARO_LANE_BLOCKS
using LaneBlock = float __attribute__ ((vector_size (64)));
inline constexpr int laneBlockWidth = 16;

forcedinline LaneBlock splat (float value) noexcept
{
    LaneBlock block {};
    for (int i = 0; i < laneBlockWidth; ++i)
        block[i] = value;
    return block;
}

// The sign bit cleared, as std::abs does.
forcedinline LaneBlock abs (LaneBlock x) noexcept
{
    using Bits = int __attribute__ ((vector_size (64)));
    return reinterpret_cast<LaneBlock> (reinterpret_cast<Bits> (x) & 0x7fffffff);
}

// As the float clamp: lo below the range, hi above it, x otherwise.
forcedinline LaneBlock clamp (LaneBlock x, float lo, float hi) noexcept
{
    const LaneBlock low = splat (lo), high = splat (hi);
    const LaneBlock belowHigh = x > high ? high : x;
    return x < low ? low : belowHigh;
}
#else
inline constexpr int laneBlockWidth = 1;
#endif

// A stage's chunk takes lanePasses = true to split into recurrences and lane passes,
// false to do all of a sample's arithmetic beside its recurrences. The split gives the
// same bits; it pays with AVX-512's 32 registers, while with 16 the recurrences' results,
// spilled on their way to the lane arrays, cost more than the passes save.

// Where a pass stands in the lane arrays; V is LaneBlock or float.
template <typename V>
struct LaneAt
{
    int index;

    forcedinline V load (const float* lanes) const noexcept
    {
        V v;
        std::memcpy (&v, lanes + index, sizeof (V));
        return v;
    }

    forcedinline void store (float* lanes, V v) const noexcept { std::memcpy (lanes + index, &v, sizeof (V)); }
};

// Calls pass (LaneAt) for the first count lanes, a block at a time. A last block may run
// past count into lanes that hold an earlier chunk's finite values or zeros: the arrays
// must hold a whole number of blocks, and what a pass makes there goes unused.
template <typename Pass>
forcedinline void overLanes (int count, Pass&& pass) noexcept
{
#if QUILLARO_LANE_BLOCKS
    for (int i = 0; i < count; i += laneBlockWidth)
        pass (LaneAt<LaneBlock> { i });
#else
    for (int i = 0; i < count; ++i)
        pass (LaneAt<float> { i });
#endif
}
} // namespace quillaro
