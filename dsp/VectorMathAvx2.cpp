// VectorMath's 8-lane level. This file alone is compiled for AVX2 (without FMA, so
// nothing of ours is contracted); it runs only on a CPU that VectorMath found to have it.
#include "dsp/VectorMath.h"

#if defined(__x86_64__) || defined(_M_X64)
#    include <immintrin.h>
#    include <sleef.h>

namespace
{
using Vector = __m256;
constexpr int width = 8;
Vector load (const float* p) noexcept { return _mm256_loadu_ps (p); }
void store (float* p, Vector v) noexcept { _mm256_storeu_ps (p, v); }
Vector tanhLanes (Vector v) noexcept { return Sleef_cinz_tanhf8_u10avx (v); }
Vector log10Lanes (Vector v) noexcept { return Sleef_cinz_log10f8_u10avx (v); }
Vector powerOfTenLanes (Vector v) noexcept { return Sleef_cinz_exp10f8_u10avx (v); }
Vector powLanes (Vector v, Vector e) noexcept { return Sleef_cinz_powf8_u10avx (v, e); }
#    include "dsp/VectorMathLanes.inl"
} // namespace

const quillaro::VectorMath::Functions& quillaro::vector_math_detail::avx2Functions() noexcept { return functions; }
#endif
