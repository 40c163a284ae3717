/*
 * Checks a two-lane float type against plain float arithmetic. One test runs each operation on
 * every ordered pair from a table of awkward values and compares each lane by its bits with the
 * scalar expression. The other checks with fixed numbers how lanes are loaded, read, swapped,
 * mapped and filled from one value.
 */
#include "dsp/Clamp.h"
#include "dsp/StereoFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace quillaro;

namespace
{
// Same bits, or both NaN.
bool sameFloat (float a, float b)
{
    // NaN has many bit patterns, so two NaNs match whatever their bits, and a NaN against a number
    // fails.
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);
    std::uint32_t x, y;
    // Comparing bits tells 0.0f from -0.0f, which == would call equal.
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();
// 1.0e-40f is subnormal, and 3.4e38f added to itself overflows to infinity.
const float values[] { 0.0f, -0.0f, 1.0f, -1.0f, 0.3f, -2.5e-3f, 1.0e-40f, 3.4e38f, inf, -inf, nan, 0.94f, 1.0e-6f };
} // namespace

// Every operation must give, lane by lane, the bits of the scalar expression it replaces,
// down to signed zeros and NaN: the signal path relies on it to render the same samples.
TEST (StereoFloat, EachLaneGivesTheScalarResultBitForBit)
{
    for (float a : values)
        for (float b : values)
        {
            SCOPED_TRACE (testing::Message() << "a " << a << ", b " << b);
            // The left lane computes op (a, b), the right lane op (b, a).
            const StereoFloat x (a, b), y (b, a);
            // Argument order matters in the expected values. For a = 0.0f and b = -0.0f, std::max
            // (a, b) returns its first argument, so the left lane must be 0.0f and the right lane,
            // from std::max (b, a), must be -0.0f.
            const struct
            {
                const char* name;
                StereoFloat result;
                float left, right;
            } cases[] {
                { "+", x + y, a + b, b + a },
                { "-", x - y, a - b, b - a },
                { "*", x * y, a * b, b * a },
                { "/", x / y, a / b, b / a },
                { "max", max (x, y), std::max (a, b), std::max (b, a) },
                { "min", min (x, y), std::min (a, b), std::min (b, a) },
                { "select <", select (x < y, x, 7.0f), a < b ? a : 7.0f, b < a ? b : 7.0f },
                { "select >", select (x > y, 7.0f, y), a > b ? 7.0f : b, b > a ? 7.0f : a },
                { "abs", abs (x), std::abs (a), std::abs (b) },
                { "clamp", clamp (x, 0.0f, 0.94f), clamp (a, 0.0f, 0.94f), clamp (b, 0.0f, 0.94f) },
                { "clamp negative range", clamp (x, -1.0f, -0.5f), clamp (a, -1.0f, -0.5f), clamp (b, -1.0f, -0.5f) },
            };
            for (const auto& c : cases)
            {
                EXPECT_TRUE (sameFloat (c.result.left(), c.left)) << c.name << " left " << c.result.left() << " vs " << c.left;
                EXPECT_TRUE (sameFloat (c.result.right(), c.right))
                    << c.name << " right " << c.result.right() << " vs " << c.right;
            }
        }
}

TEST (StereoFloat, LanesLoadSwapAndMapIndependently)
{
    // The two values differ in size and sign, so a swapped or duplicated lane fails.
    const float pair[] { 0.25f, -4.0f };
    const auto x = StereoFloat::load (pair);
    EXPECT_EQ (x.left(), 0.25f);
    EXPECT_EQ (x.right(), -4.0f);
    EXPECT_EQ (x[0], 0.25f);
    EXPECT_EQ (x[1], -4.0f);
    EXPECT_EQ (x.swapped().left(), -4.0f);
    EXPECT_EQ (x.swapped().right(), 0.25f);

    const auto mapped = perChannel (x, [] (float v) { return std::tanh (v); });
    EXPECT_TRUE (sameFloat (mapped.left(), std::tanh (0.25f)));
    EXPECT_TRUE (sameFloat (mapped.right(), std::tanh (-4.0f)));

    const StereoFloat both (0.5f);
    EXPECT_EQ (both.left(), 0.5f);
    EXPECT_EQ (both.right(), 0.5f);
}
