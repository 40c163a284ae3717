#include "dsp/LaneBlock.h"
#include "dsp/StereoFloat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using namespace quillaro;

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

// Values where a clamp or abs could choose differently: signed zeros, the bounds, just
// beyond them, infinities, a subnormal and NaN.
const float edgeValues[] { -0.0f,
                           0.0f,
                           0.45f,
                           1.0f,
                           std::nextafter (0.45f, 0.0f),
                           std::nextafter (1.0f, 2.0f),
                           -1.0e-40f,
                           3.0f,
                           -7.5f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN(),
                           0.7f,
                           -0.3f,
                           2.0e-45f };
static_assert (sizeof (edgeValues) / sizeof (float) == 16, "one block of values");
} // namespace

// A lane pass and the recurrence's own step run one formula on LaneAt blocks, on floats and
// on StereoFloat; clamp and abs must choose alike for every value, or the AVX-512 rendering
// parts from the others by a bit.
TEST (LaneBlock, ClampAndAbsChooseAsTheFloatAndStereoFormsDo)
{
    alignas (64) float lanes[16];
    std::memcpy (lanes, edgeValues, sizeof lanes);
    const struct
    {
        float lo, hi;
    } ranges[] { { 0.0f, 1.0f }, { 0.45f, 1.0f }, { -0.0f, 0.94f }, { 0.1f, 0.1f } };

    for (const auto& range : ranges)
    {
        alignas (64) float clamped[16], absolute[16];
        overLanes (16,
                   [&] (auto at)
                   {
                       at.store (clamped, clamp (at.load (lanes), range.lo, range.hi));
                       at.store (absolute, abs (at.load (lanes)));
                   });
        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (testing::Message() << "value " << lanes[i] << ", range " << range.lo << " .. " << range.hi);
            const float x = lanes[i];
            EXPECT_EQ (bitsOf (clamped[i]), bitsOf (clamp (x, range.lo, range.hi)));
            EXPECT_EQ (bitsOf (clamped[i]), bitsOf (clamp (StereoFloat (x, 0.0f), range.lo, range.hi).left()));
            EXPECT_EQ (bitsOf (absolute[i]), bitsOf (abs (StereoFloat (x, 0.0f)).left()));
        }
    }
}

// A pass over fewer lanes than a block still covers them all, and stays inside arrays that
// hold whole blocks.
TEST (LaneBlock, PassesCoverEveryLaneOfAShortRun)
{
    for (int count : { 1, 15, 16, 17, 63, 64 })
    {
        alignas (64) float source[64], doubled[64] {};
        for (int i = 0; i < 64; ++i)
            source[i] = static_cast<float> (i + 1);
        overLanes (count, [&] (auto at) { at.store (doubled, at.load (source) * 2.0f); });
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (doubled[i], 2.0f * source[i]) << "lane " << i << " of " << count;
    }
}
