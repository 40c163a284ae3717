#pragma once

namespace quillaro
{
// The single-precision functions that the signal path applies to a whole chunk at a
// time, evaluated either one value at a time with the C library (the exact path, which
// defines the sound bit for bit) or several lanes at a time with SLEEF's vector
// functions (the fast path, within 1 ulp of the exact values). SLEEF's "cinz" forms are
// used: they give the same bits on every instruction set, so the fast path renders
// alike on every CPU; the widest set that the CPU has only makes it quicker.
class VectorMath
{
public:
    enum class Level
    {
        exact,  // the C library, one value at a time
        sse2,   // 4 lanes, any x86-64 CPU
        avx2,   // 8 lanes
        avx512, // 16 lanes
    };

    // Each reads count values from in and writes count results to out; in and out may
    // be the same array.
    using Function = void (*) (const float* in, float* out, int count) noexcept;
    // The power with one exponent for all values.
    using PowerFunction = void (*) (const float* in, float exponent, float* out, int count) noexcept;

    struct Functions
    {
        Function tanh;
        Function log10;
        Function powerOfTen; // 10^x, as the library's pow (10, x)
        PowerFunction pow;
    };

    // The widest level that this CPU runs.
    static Level fastest() noexcept;
    static bool isAvailable (Level level) noexcept;
    // The functions of an available level; an unavailable one gives the exact functions.
    static const Functions& functionsFor (Level level) noexcept;
    static const char* nameOf (Level level) noexcept;
};

namespace vector_math_detail
{
// The vector levels, each compiled for its own instruction set.
const VectorMath::Functions& sse2Functions() noexcept;
const VectorMath::Functions& avx2Functions() noexcept;
const VectorMath::Functions& avx512Functions() noexcept;
} // namespace vector_math_detail
} // namespace quillaro
