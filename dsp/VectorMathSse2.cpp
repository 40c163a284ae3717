// VectorMath's 4-lane level, for every x86-64 CPU.
#include "dsp/VectorMath.h"

#if defined(__x86_64__) || defined(_M_X64)
#    include <emmintrin.h>
#    include <sleef.h>

namespace
{
using Vector = __m128;
// Must match Vector: 4 floats of 4 bytes fill the 16 bytes of __m128.
constexpr int width = 4;
// The unaligned forms, so a chunk may start at any float address.
Vector load (const float* p) noexcept { return _mm_loadu_ps (p); }
void store (float* p, Vector v) noexcept { _mm_storeu_ps (p, v); }
Vector tanhLanes (Vector v) noexcept { return Sleef_cinz_tanhf4_u10sse2 (v); }
Vector log10Lanes (Vector v) noexcept { return Sleef_cinz_log10f4_u10sse2 (v); }
Vector powerOfTenLanes (Vector v) noexcept { return Sleef_cinz_exp10f4_u10sse2 (v); }
Vector powLanes (Vector v, Vector e) noexcept { return Sleef_cinz_powf4_u10sse2 (v, e); }
#    include "dsp/VectorMathLanes.inl"
} // namespace

// The lanes file is included inside the unnamed namespace, so this level's helpers and table do
// not clash with the other levels' equal names.
const quillaro::VectorMath::Functions& quillaro::vector_math_detail::sse2Functions() noexcept { return functions; }
#endif
