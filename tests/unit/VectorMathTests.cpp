#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
using Level = VectorMath::Level;

// The arguments each function meets in the signal path, with the edges of its range.
struct Case
{
    const char* name;
    float lowest, highest;
    std::vector<float> edges;
};

const float infinity = std::numeric_limits<float>::infinity();

const Case tanhCase { "tanh", -40.0f, 40.0f, { 0.0f, -0.0f, 1.0e-30f, 20.0f, -20.0f, 1.0e30f, -1.0e30f, infinity } };
const Case log10Case { "log10", 1.0e-6f, 1.0e4f, { 1.0e-6f, 1.0f, 10.0f, 0.1f, 3.0e9f, 1.0e30f, 0.0f } };
const Case powerOfTenCase { "power of ten", -8.0f, 2.0f, { 0.0f, -0.0f, -5.0f, -50.0f, -200.0f, 1.0f, 1.2f } };
const Case powCase { "pow", 0.0f, 1.2f, { 0.0f, 1.0f, 1.0e-30f, 1.0e-6f, 0.5f, 1.0f - 1.0e-7f } };

std::vector<float> argumentsFor (const Case& c)
{
    std::vector<float> values = c.edges;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (c.lowest, c.highest);
    while (values.size() < 4096)
        values.push_back (uniform (random));
    return values;
}

std::vector<float> apply (Level level, const Case& c, const std::vector<float>& in, int count)
{
    const auto& f = VectorMath::functionsFor (level);
    std::vector<float> out (static_cast<size_t> (count), -1.0f);
    if (&c == &tanhCase)
        f.tanh (in.data(), out.data(), count);
    else if (&c == &log10Case)
        f.log10 (in.data(), out.data(), count);
    else if (&c == &powerOfTenCase)
        f.powerOfTen (in.data(), out.data(), count);
    else
        f.pow (in.data(), 0.86f, out.data(), count);
    return out;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Units in the last place between two finite floats of the same sign, or 0 for equal ones.
double ulpsBetween (float a, float b)
{
    if (a == b)
        return 0.0;
    if (! std::isfinite (a) || ! std::isfinite (b) || std::signbit (a) != std::signbit (b))
        return std::numeric_limits<double>::infinity();
    return std::abs (static_cast<double> (bitsOf (a)) - static_cast<double> (bitsOf (b)));
}

std::vector<Level> vectorLevels()
{
    std::vector<Level> levels;
    for (auto level : { Level::sse2, Level::avx2, Level::avx512 })
        if (VectorMath::isAvailable (level))
            levels.push_back (level);
    return levels;
}
} // namespace

TEST (VectorMath, EveryVectorLevelGivesTheSameBitsForAnyCount)
{
    // The levels differ in width and so in how a count's last values are gathered; each
    // must give the bits of the narrowest, whatever the count.
    ASSERT_TRUE (VectorMath::isAvailable (Level::sse2));
    for (const Case* c : { &tanhCase, &log10Case, &powerOfTenCase, &powCase })
    {
        const auto in = argumentsFor (*c);
        const auto reference = apply (Level::sse2, *c, in, static_cast<int> (in.size()));
        for (auto level : vectorLevels())
            for (int count : { 1, 3, 4, 7, 15, 16, 17, 33, 63, 64, 4096 })
            {
                SCOPED_TRACE (testing::Message()
                              << c->name << " at " << VectorMath::nameOf (level) << ", " << count << " values");
                const auto out = apply (level, *c, in, count);
                for (int n = 0; n < count; ++n)
                    ASSERT_EQ (bitsOf (out[static_cast<size_t> (n)]), bitsOf (reference[static_cast<size_t> (n)]))
                        << "argument " << in[static_cast<size_t> (n)];
            }
    }
}

TEST (VectorMath, TheFastestLevelIsAvailableAndTheExactOneNeedsNoVectors)
{
    EXPECT_TRUE (VectorMath::isAvailable (VectorMath::fastest()));
    EXPECT_TRUE (VectorMath::isAvailable (Level::exact));
    EXPECT_NE (VectorMath::fastest(), Level::exact); // every x86-64 CPU has SSE2
}

TEST (VectorMath, VectorFunctionsStayWithinTwoUlpsOfTheLibraryAndMatchItAtTheEdges)
{
    // SLEEF promises 1 ulp from the true value and the C library's float functions are
    // within 1 ulp too, so the two stay within 2 of each other.
    for (const Case* c : { &tanhCase, &log10Case, &powerOfTenCase, &powCase })
    {
        const auto in = argumentsFor (*c);
        const auto exact = apply (Level::exact, *c, in, static_cast<int> (in.size()));
        const auto fast = apply (VectorMath::fastest(), *c, in, static_cast<int> (in.size()));
        double worst = 0.0;
        for (size_t n = 0; n < in.size(); ++n)
        {
            SCOPED_TRACE (testing::Message() << c->name << " of " << in[n]);
            if (n < c->edges.size())
            {
                ASSERT_EQ (fast[n], exact[n]); // 0, 1, -inf, underflow and saturation are exact in both
            }
            worst = std::max (worst, ulpsBetween (fast[n], exact[n]));
        }
        EXPECT_LE (worst, 2.0) << c->name;
    }
}
