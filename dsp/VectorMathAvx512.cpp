// VectorMath's 16-lane level. This file alone is compiled for AVX-512F (SLEEF's form
// without FMA); it runs only on a CPU that VectorMath found to have it.
#include "dsp/VectorMath.h"

#if defined(__x86_64__) || defined(_M_X64)
#    include <immintrin.h>
#    include <sleef.h>

namespace
{
using Vector = __m512;
constexpr int width = 16;
Vector load (const float* p) noexcept { return _mm512_loadu_ps (p); }
void store (float* p, Vector v) noexcept { _mm512_storeu_ps (p, v); }
Vector tanhLanes (Vector v) noexcept { return Sleef_cinz_tanhf16_u10avx512fnofma (v); }
Vector log10Lanes (Vector v) noexcept { return Sleef_cinz_log10f16_u10avx512fnofma (v); }
Vector powerOfTenLanes (Vector v) noexcept { return Sleef_cinz_exp10f16_u10avx512fnofma (v); }
Vector powLanes (Vector v, Vector e) noexcept { return Sleef_cinz_powf16_u10avx512fnofma (v, e); }
#    include "dsp/VectorMathLanes.inl"
} // namespace

const quillaro::VectorMath::Functions& quillaro::vector_math_detail::avx512Functions() noexcept { return functions; }
#endif
