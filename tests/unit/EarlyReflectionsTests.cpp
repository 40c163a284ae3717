/*
 * Runs seeded noise from a ring through the early reflections and puts bounds on the result.
 * Distances become move targets, then shared block values, then coefficients, and each process
 * call reads the ring one position further on. The first test ties the room's loudness to the
 * direct peak passed in; the second compares left and right for a move without spread and one with
 * it.
 */
#include "RingContents.h"
#include "dsp/EarlyReflections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
// A second of noise in a ring that moves along without being written.
struct NoiseRing
{
    // The fixed seed gives the same noise in every run. With sameChannels the right channel copies
    // the left, so a difference in the output can come only from the processing.
    NoiseRing (int size, bool sameChannels)
    {
        std::vector<float> left (static_cast<size_t> (size)), right (left.size());
        std::mt19937 random (3);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = uniform (random);
            right[i] = sameChannels ? left[i] : uniform (random);
        }
        loadRing (ring, left, right);
    }

    // The ring at its next position.
    const DelayRing& next()
    {
        ring.advance();
        return ring;
    }

    DelayRing ring;
};

// The parameter named distanceOffset takes the target distance itself, not the difference: move
// (1, 20) goes from 1 m to 20 m.
MoveTargets move (float base, float target)
{
    PlacementParameters p;
    p.initialDistance = base;
    p.distanceOffset = target;
    return makeMoveTargets (p, 48000.0f);
}
} // namespace

TEST (EarlyReflections, RoomStaysUnderTheFloorWhileTheDirectSoundIsSilent)
{
    const RateCoefficients rate (48000.0);
    const auto targets = move (1, 20);
    const auto shared = SharedBlockValues::make (targets, false, rate);
    NoiseRing noise (48002, false);
    const auto coefficients = EarlyReflections::Coefficients::make (targets, shared, rate, noise.ring);
    // Makes the bounds below meaningful: with hardly any reflection level the room would stay
    // under the floor by itself.
    ASSERT_GT (coefficients.reflectionLevel, 0.3f);

    EarlyReflections reflections;
    float loudest = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const auto room = reflections.process (noise.next(), { 0.0f, 0.0f, 0.0f }, coefficients);
        loudest = std::max ({ loudest, std::abs (room.left()), std::abs (room.right()) });
    }
    EXPECT_LT (loudest, targets.reflectionFloor);
    // The lower bound rules out plain silence, which would also pass the check above.
    EXPECT_GT (loudest, 0.5f * targets.reflectionFloor);

    // Against a direct peak of 1 the room may rise to the ceiling, not beyond.
    float withDirect = 0.0f;
    for (int n = 0; n < 4800; ++n)
        withDirect =
            std::max (withDirect, std::abs (reflections.process (noise.next(), { 0.0f, 0.0f, 1.0f }, coefficients).left()));
    EXPECT_GT (withDirect, 3.0f * targets.reflectionFloor);
    EXPECT_LT (withDirect, targets.reflectionCeiling + targets.reflectionFloor);
}

TEST (EarlyReflections, ChannelsDifferOnlyThroughSpread)
{
    const RateCoefficients rate (48000.0);
    NoiseRing identical (48002, true);
    const struct
    {
        float base, target;
        bool spread;
    } moves[] { { 10, 1, false }, { 1, 12, true } };
    for (const auto& m : moves)
    {
        const auto targets = move (m.base, m.target);
        const auto shared = SharedBlockValues::make (targets, false, rate);
        EXPECT_EQ (shared.spread > 0.0f, m.spread);
        const auto coefficients = EarlyReflections::Coefficients::make (targets, shared, rate, identical.ring);

        EarlyReflections reflections;
        bool differ = false;
        for (int n = 0; n < 4800; ++n)
        {
            const auto room = reflections.process (identical.next(), { 0.1f, 0.01f, 0.5f }, coefficients);
            // One differing sample is enough to show spread; without spread all 4800 samples must
            // match exactly.
            differ = differ || room.left() != room.right();
        }
        EXPECT_EQ (differ, m.spread) << m.base << " -> " << m.target;
    }
}
