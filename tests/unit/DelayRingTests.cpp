#include "RingContents.h"
#include "dsp/DelayRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quillaro;

namespace
{
// Two ring channels with known contents: sample i of the left holds i, of the right -i.
struct RingFixture
{
    explicit RingFixture (int ringSize) : size (ringSize), left (static_cast<size_t> (ringSize)), right (left.size())
    {
        for (int i = 0; i < ringSize; ++i)
        {
            left[static_cast<size_t> (i)] = static_cast<float> (i);
            right[static_cast<size_t> (i)] = -static_cast<float> (i);
        }
    }

    // Values whose interpolations round differently from sample to sample.
    static RingFixture withTones (int size)
    {
        RingFixture ring (size);
        for (int i = 0; i < size; ++i)
        {
            ring.left[static_cast<size_t> (i)] = std::sin (0.37f * static_cast<float> (i));
            ring.right[static_cast<size_t> (i)] = std::cos (0.11f * static_cast<float> (i)) * 0.5f;
        }
        return ring;
    }

    // A ring holding these contents, its write position at writePosition.
    const DelayRing& at (int writePosition)
    {
        loadRing (ring, left, right, writePosition);
        return ring;
    }

    int size;
    std::vector<float> left, right;
    DelayRing ring;
};
} // namespace

TEST (DelayRing, ReadsWholeAndFractionalDelaysBehindTheWritePosition)
{
    RingFixture ring (16);
    const auto& view = ring.at (10);

    const struct
    {
        int channel;
        float delay, expected;
    } cases[] {
        { 0, 0.0f, 10.0f },                        // the sample just written
        { 0, 3.0f, 7.0f },    { 0, 2.25f, 7.75f }, // between 7 and 8
        { 1, 2.25f, -7.75f }, { 0, 10.5f, 7.5f },  // wraps to 15.5: halfway between the last sample and the first
        { 0, 12.0f, 14.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (view.readDelayed (c.channel, c.delay), c.expected) << "delay " << c.delay;
}

TEST (DelayRing, DelaysAreHeldToZeroAndSizeMinusTwo)
{
    RingFixture ring (16);
    const auto& view = ring.at (5);
    EXPECT_EQ (view.readDelayed (0, -3.0f), view.readDelayed (0, 0.0f));
    EXPECT_EQ (view.readDelayed (0, 1000.0f), view.readDelayed (0, 14.0f));
    EXPECT_EQ (view.readDelayed (0, 14.0f), 7.0f);
}

TEST (DelayRing, ReadsAcrossTheWrapInterpolateBetweenTheLastSampleAndTheFirst)
{
    // From the first few write positions, a delay just above or halfway past the position
    // reads between the ring's last sample and its first, never the guard past the end.
    RingFixture ring (48002);
    ring.left[0] = 0.0f;
    ring.left[48001] = 1.0f;
    for (int writePosition = 0; writePosition < 4; ++writePosition)
    {
        const auto& view = ring.at (writePosition);
        EXPECT_EQ (view.readDelayed (0, writePosition + 0.5f), 0.5f) << writePosition;
        EXPECT_NEAR (view.readDelayed (0, writePosition + 0.0001f), 0.0001f, 1.0e-6f) << writePosition;
        EXPECT_EQ (view.readDelayed (0, writePosition + 1.0f), 1.0f) << writePosition;
    }
}

TEST (DelayRing, AReadDependsOnTheDelayAloneNotOnWhereTheWritePositionStands)
{
    // The same history behind every write position: sample k behind it holds f (k). Then
    // a delay reads the same bits from everywhere, including delays whose fraction a
    // position near the top of the ring could not hold in a float.
    const int size = 48002;
    const auto history = [] (int samplesBack) { return std::sin (0.37f * static_cast<float> (samplesBack)) + 0.25f; };
    const float delays[8] { 0.0001f, 0.3f, 2.5f, 3.0001f, 1234.567f, 24000.01f, 47999.75f, 48000.0f };

    float expected[8] {};
    for (int writePosition : { 0, 1, 3, 2000, 24001, 40000, 47999, 48001 })
    {
        RingFixture ring (size);
        for (int back = 0; back < size; ++back)
            ring.left[static_cast<size_t> ((writePosition - back + size) % size)] = history (back);
        const auto& view = ring.at (writePosition);

        float grouped[8];
        view.readAlternating<8> (0, delays, grouped, writePosition);
        for (int k = 0; k < 8; ++k)
        {
            const float read = view.readDelayed (0, delays[k]);
            if (writePosition == 0)
                expected[k] = read;
            EXPECT_EQ (read, expected[k]) << "write position " << writePosition << ", delay " << delays[k];
            if (k % 2 == 0)
            {
                EXPECT_EQ (grouped[k], expected[k]) << "write position " << writePosition << ", delay " << delays[k];
            }
        }
    }
    // Whole delays read their sample exactly.
    EXPECT_EQ (expected[7], history (48000));
}

TEST (DelayRing, UnpreparedRingReadsSilenceAndDropsWrites)
{
    DelayRing empty;
    empty.write (1.0f, 2.0f);
    EXPECT_EQ (empty.readDelayed (0, 0.0f), 0.0f);
    EXPECT_EQ (empty.readDelayed (1, 5.0f), 0.0f);
}

TEST (DelayRing, ReadsInGroupsGiveTheSingleReadsBitForBit)
{
    // Write positions at both ends of the ring, delays that wrap, that round the wrapped
    // position up to exactly size, that read the last sample, and fractional ones.
    auto ring = RingFixture::withTones (48002);

    const float delays[8] { 0.0f, 0.0001f, 0.0015f, 2.5f, 1234.567f, 3.0001f, 48000.0f, 47999.75f };
    for (int writePosition : { 0, 1, 3, 2000, 47999, 48000, 48001 })
    {
        const auto& view = ring.at (writePosition);
        for (int firstChannel : { 0, 1 })
        {
            float grouped[8];
            view.readAlternating<8> (firstChannel, delays, grouped, view.getWritePosition());
            for (int k = 0; k < 8; ++k)
            {
                const int channel = k % 2 == 0 ? firstChannel : 1 - firstChannel;
                EXPECT_EQ (grouped[k], view.readClamped (channel, delays[k], writePosition))
                    << "write position " << writePosition << ", channel " << channel << ", delay " << delays[k];
            }
        }
    }
}

TEST (DelayRing, ReadsOfARunGiveTheReadsAtEachLaterPositionBitForBit)
{
    // Runs whose reads and write position wrap and whose delays are shorter or longer
    // than the run, with lengths with and without a remainder of four.
    auto fixture = RingFixture::withTones (48002);

    const float delays[8] { 0.0f, 2.5f, 38.5f, 1000.25f, 2047.5f, 47990.7f, 48000.0f, 39.0001f };
    for (int writePosition : { 0, 1, 1030, 10000, 47990, 48001 })
        for (int length : { 1, 3, 4, 32, 37 })
            for (int firstChannel : { 0, 1 })
            {
                const auto& ring = fixture.at (writePosition);
                std::vector<float> run (static_cast<size_t> (length) * 8);
                ring.readAlternatingRun<8> (firstChannel, delays, length, run.data());

                for (int n = 0; n < length; ++n)
                {
                    float expected[8];
                    ring.readAlternating<8> (firstChannel, delays, expected, ring.positionAhead (n));
                    for (int k = 0; k < 8; ++k)
                        ASSERT_EQ (run[static_cast<size_t> (n * 8 + k)], expected[k])
                            << "write position " << writePosition << ", length " << length << ", first channel " << firstChannel
                            << ", sample " << n << ", delay " << delays[k];
                }
            }
}

TEST (DelayRing, ARunWrittenAheadLeavesEveryReadOfItsSamplesAsIfWrittenOneByOne)
{
    // One ring written and read sample by sample, with no room ahead; another that takes
    // each run of 32 before reading it, with room for it. Every read of the longest delay
    // must still find the sample that the first ring holds there.
    const int size = 1000;
    DelayRing oneByOne, runs;
    oneByOne.prepare (size, 0);
    runs.prepare (size, 32);
    const float delays[4] { 0.0f, 0.5f, 17.25f, static_cast<float> (size - 2) };

    for (int start = 0; start < 3 * size; start += 32)
    {
        StereoFloat chunk[32];
        for (int n = 0; n < 32; ++n)
            chunk[n] = { std::sin (0.01f * static_cast<float> (start + n)), std::cos (0.03f * static_cast<float> (start + n)) };
        runs.writeRun (chunk, 32);
        for (int n = 0; n < 32; ++n)
        {
            oneByOne.write (chunk[n].left(), chunk[n].right());
            float expected[4], read[4];
            oneByOne.readAlternating<4> (0, delays, expected, oneByOne.getWritePosition());
            runs.readAlternating<4> (0, delays, read, runs.positionAhead (n));
            oneByOne.advance();
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (read[k], expected[k]) << "sample " << start + n << ", delay " << delays[k];
        }
        runs.advance (32);
    }
}
