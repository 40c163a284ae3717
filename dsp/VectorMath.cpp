/*
 * Picks at run time which set of array functions the CPU may use. A request for a level first goes
 * through a table of CPU checks that is filled once; it then gets either the plain C library loops
 * kept here or the table of the matching vector level.
 */
#include "dsp/VectorMath.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace quillaro
{
namespace
{
// Reads in[n] before it writes out[n], so working in place is fine; a count of 0 or less does
// nothing. The three loops below keep to the same order.
void exactTanh (const float* in, float* out, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        out[n] = std::tanh (in[n]);
}

void exactLog10 (const float* in, float* out, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        out[n] = std::log10 (in[n]);
}

void exactPowerOfTen (const float* in, float* out, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        out[n] = std::pow (10.0f, in[n]);
}

void exactPow (const float* in, float exponent, float* out, int count) noexcept
{
    for (int n = 0; n < count; ++n)
        out[n] = std::pow (in[n], exponent);
}

const VectorMath::Functions exactFunctions { exactTanh, exactLog10, exactPowerOfTen, exactPow };

// Off x86-64 the exact level is the one reported as present, so the vector tables are not asked
// for there.
bool cpuHas (VectorMath::Level level) noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    switch (level)
    {
        case VectorMath::Level::exact:
        case VectorMath::Level::sse2:
            return true;
#    if defined(__GNUC__)
        // The compiler's check also asks whether the system saves the wide registers.
        case VectorMath::Level::avx2:
            return __builtin_cpu_supports ("avx2");
        case VectorMath::Level::avx512:
            return __builtin_cpu_supports ("avx512f");
#    else
        case VectorMath::Level::avx2:
            return juce::SystemStats::hasAVX2();
        case VectorMath::Level::avx512:
            return juce::SystemStats::hasAVX512F();
#    endif
    }
    return false;
#else
    return level == VectorMath::Level::exact;
#endif
}
} // namespace

bool VectorMath::isAvailable (Level level) noexcept
{
    // Filled on the first call and then kept. The order must match the enum, because the level's
    // number is the index: avx2 is 2, the third entry.
    static const bool available[] { cpuHas (Level::exact), cpuHas (Level::sse2), cpuHas (Level::avx2), cpuHas (Level::avx512) };
    return available[static_cast<int> (level)];
}

VectorMath::Level VectorMath::fastest() noexcept
{
    // Widest first, and the first hit wins: a CPU with AVX2 but without AVX-512 gives avx2.
    for (auto level : { Level::avx512, Level::avx2, Level::sse2 })
        if (isAvailable (level))
            return level;
    return Level::exact;
}

const VectorMath::Functions& VectorMath::functionsFor (Level level) noexcept
{
    // Checked before the switch, so that instructions the CPU lacks are not handed out.
    if (! isAvailable (level))
        return exactFunctions;
    switch (level)
    {
        case Level::exact:
            return exactFunctions;
        case Level::sse2:
            return vector_math_detail::sse2Functions();
        case Level::avx2:
            return vector_math_detail::avx2Functions();
        case Level::avx512:
            return vector_math_detail::avx512Functions();
    }
    return exactFunctions;
}

const char* VectorMath::nameOf (Level level) noexcept
{
    switch (level)
    {
        case Level::exact:
            return "exact";
        case Level::sse2:
            return "sse2";
        case Level::avx2:
            return "avx2";
        case Level::avx512:
            return "avx512";
    }
    return "?";
}
} // namespace quillaro
