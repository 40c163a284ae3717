/*
 * Measures the rooms through click responses against acoustic laws and documented decay times,
 * then drives SpaceField directly with noise to compare two ways of rendering and three ways of
 * leaving a room. The direct tests get coefficients from fieldCoefficientsFor, which needs a field
 * already prepared at the same rate. Each block then goes to process if the field answers and to
 * rest otherwise, with the sound's age counted in samples by the test itself.
 */
#include "ClickResponse.h"
#include "ProcessorRig.h"
#include "RoomMeasures.h"
#include "dsp/Space.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/SpaceField.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <array>
#include <map>
#include <random>

using namespace quillaro;

namespace
{
// Must stay in rising order: the ratio test expects a fall at each step and compares the last
// entry with the first.
constexpr float movesMetres[] { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f };
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };

bool isRoom (int index) { return spaceAt (index).hasWalls; }

// The DRR of both channels' energy together.
double drrDb (const ClickResponse& r, double rate)
{
    const int length = static_cast<int> (r.left.size());
    const double left = RoomMeasures::directToReverberantDbAround (r.left.data(), length, rate, r.directAt);
    const double right = RoomMeasures::directToReverberantDbAround (r.right.data(), length, rate, r.directAt);
    return 10.0 * std::log10 (0.5 * (std::pow (10.0, left / 10.0) + std::pow (10.0, right / 10.0)));
}

// The field's coefficients for a setting, as the signal path makes them.
SpaceField::Coefficients fieldCoefficientsFor (const PlacementParameters& p, double rate, const SpaceField& field)
{
    const auto targets = makeMoveTargets (p, static_cast<float> (rate));
    const RateCoefficients coefficients (rate);
    DelayRing ring;
    ring.prepare (static_cast<int> (std::ceil (rate)) + 2, chunkLength);
    const auto direct =
        DirectPath::Coefficients::make (targets, SharedBlockValues::make (targets, false, coefficients), coefficients, ring);
    return SpaceField::Coefficients::make (targets, direct, coefficients, field);
}
} // namespace

TEST (SpaceField, TheDirectToReverberantRatioFollowsTheLawOfTheRoom)
{
    // Moved from a close, dry 0.3 m to t in a room of critical distance r_c, the DRR is
    // about 20 log10 (r_c / t); a floor reflection within 2.5 ms counts as direct, and
    // rooms fall short of the diffuse law far away, so beyond 4 m it may lie higher.
    for (const double rate : rates)
        for (int space = 0; space < numSpaces; ++space)
        {
            // The test needs a critical distance and a diffuse tail, so spaces without walls are
            // left out.
            if (! isRoom (space))
                continue;
            const double criticalMetres = spaceAt (space).criticalDistanceMetres();
            // A huge start value lets the first distance pass the check for a falling ratio.
            double previous = 1.0e9, first = 0.0;
            for (const float t : movesMetres)
            {
                const double drr = drrDb (clickResponse (space, t, rate), rate);
                // Zero at the critical distance and about 6 dB less for each doubling: with 2 m, a
                // move to 8 m gives about -12 dB, and the limits for far moves then allow -15 to
                // -5 dB.
                const double law = 20.0 * std::log10 (criticalMetres / t);
                std::cout << spaceNames[space] << " " << rate << " Hz, " << t << " m: DRR " << drr << " dB, law " << law
                          << " dB\n";
                SCOPED_TRACE (testing::Message() << spaceNames[space] << ", " << rate << " Hz, " << t << " m");
                if (t <= 4.0f)
                {
                    EXPECT_NEAR (drr, law, 3.0);
                }
                else
                {
                    EXPECT_GE (drr, law - 3.0);
                    EXPECT_LE (drr, law + 7.0);
                }
                EXPECT_LT (drr, previous);
                previous = drr;
                // Exact float equality works because t is a copy of that very table entry.
                if (t == movesMetres[0])
                    first = drr;
            }
            // The law alone gives 24 dB from 1 m to 16 m. Half is demanded, as the wider band for
            // far moves lets the ratio flatten.
            EXPECT_LE (previous, first - 12.0) << spaceNames[space] << ", " << rate << " Hz: 16 m against 1 m";
        }
}

TEST (SpaceField, TheRoomDecaysAtItsReverberationTimeDensifiesAndSpreadsWide)
{
    for (const double rate : rates)
        for (int space = 0; space < numSpaces; ++space)
        {
            if (! isRoom (space))
                continue;
            const auto& documented = spaceAt (space);
            const auto r = clickResponse (space, 8.0f, rate);
            SCOPED_TRACE (testing::Message() << spaceNames[space] << ", " << rate << " Hz");

            for (int band = 1; band <= 5; ++band)
            {
                const double measured = RoomMeasures::t30Seconds (r.left, rate, Space::bandCentresHz[band]);
                const double expected = documented.rt60Seconds[band];
                // Bands 2 and 3 are held to 20 %, the others to 30 %: a documented 2 s must
                // measure 1.6 to 2.4 s there, and 1.4 to 2.6 s elsewhere.
                const double allowed = band == 2 || band == 3 ? 0.2 : 0.3;
                std::cout << spaceNames[space] << " " << rate << " Hz, " << Space::bandCentresHz[band] << " Hz: T30 " << measured
                          << " s, documented " << expected << " s\n";
                EXPECT_NEAR (measured, expected, allowed * expected) << Space::bandCentresHz[band] << " Hz";
            }

            const int direct = r.directAt;
            // Subtracting the arrival counts the time from the direct sound; otherwise the travel
            // time would be charged to the room. The rate is a double, so the division keeps its
            // fraction.
            const double untilDense = RoomMeasures::secondsUntilEchoDensity (r.left, rate, 0.9, direct) - direct / rate;
            // Starts the correlation 80 ms after the direct sound, 3840 samples at 48 kHz, so that
            // the direct sound and the first reflections do not count as tail.
            const int after80Ms = direct + static_cast<int> (0.08 * rate);
            const double correlation = RoomMeasures::interchannelCorrelation (r.left, r.right, rate, after80Ms);
            std::cout << spaceNames[space] << " " << rate << " Hz: echo density 0.9 after " << untilDense * 1000.0
                      << " ms, tail correlation " << correlation << "\n";
            EXPECT_LE (untilDense, 0.1);
            EXPECT_LT (correlation, 0.3);
        }
}

TEST (SpaceField, RendersInChunksExactlyAsOneSampleAtATime)
{
    // Moves within a room, from one space to another and to the fixed taps, where the
    // field rings out; chunks of every length against one sample at a time.
    PlacementParameters p;
    p.initialDistance = 0.3f;
    const struct
    {
        // Repeated pairs hold a setting for another 40 blocks, so both a change and a steady state
        // are compared. The fields are not reset between steps, and each space is entered with the
        // last one still ringing.
        float space, target;
    } steps[] { { 3, 4 }, { 3, 4 }, { 3, 9 }, { 6, 9 }, { 1, 5 }, { 1, 5 }, { 0, 5 }, { 2, 12 } };
    const double rate = 44100.0;
    const RateCoefficients coefficients (rate);
    for (const bool stereo : { true, false })
    {
        SpaceField chunked, plain;
        chunked.prepare (rate);
        plain.prepare (rate);
        long long age = 0; // the sound's clock: one sound from the start
        std::mt19937 random (5);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        for (const auto& step : steps)
            for (int round = 0; round < 40; ++round)
            {
                // Six uneven lengths follow each step, then full chunks. No length may exceed
                // chunkLength, the size of the arrays below.
                const int length = round < 6 ? std::array<int, 6> { 1, 7, 32, 32, 32, 19 }[(size_t) round] : chunkLength;
                SCOPED_TRACE (testing::Message() << "space " << step.space << ", " << step.target << " m, " << length
                                                 << " samples, " << (stereo ? "stereo" : "mono"));
                p.space = step.space;
                p.distanceOffset = step.target;
                // Made once and given to both fields, so a difference can only come from how they
                // render.
                const auto c = fieldCoefficientsFor (p, rate, chunked);
                DirectPath::Output direct[chunkLength] {};
                StereoFloat room[chunkLength], expected[chunkLength];
                for (int n = 0; n < length; ++n)
                {
                    direct[n].direct = StereoFloat (uniform (random), uniform (random));
                    // Drawn separately from direct, so that confusing the two inputs would change
                    // the result.
                    direct[n].arrival = StereoFloat (uniform (random), uniform (random));
                    room[n] = direct[n].direct;
                    expected[n] = direct[n].direct;
                    // Asked anew for each sample here but once per chunk below; the two decisions
                    // must lead to the same sound, also where a field falls silent.
                    if (plain.answers (c, 1))
                        plain.process (&direct[n], 1, stereo, c, 0.0f, age + n, &expected[n]);
                    else
                        plain.rest (&direct[n], 1, stereo);
                }
                if (chunked.answers (c, length))
                    chunked.process (direct, length, stereo, c, 0.0f, age, room);
                else
                    chunked.rest (direct, length, stereo);
                // Advances only after both renders: the chunk gets the age of its first sample,
                // while the plain field counts on with age + n.
                age += length;
                for (int n = 0; n < length; ++n)
                {
                    ASSERT_EQ (room[n].left(), expected[n].left()) << n;
                    // With one channel the right side is not part of the result and is not
                    // compared.
                    if (stereo)
                        ASSERT_EQ (room[n].right(), expected[n].right()) << n;
                }
            }
    }
}

TEST (SpaceField, LeavingARoomLetsItsFieldRingOut)
{
    // The same church, then silence: kept in the church, or switched to the fixed taps
    // or to the open air. The field rings on as it would have, not cut.
    const double rate = 48000.0;
    const RateCoefficients coefficients (rate);
    PlacementParameters p;
    p.initialDistance = 0.3f;
    p.distanceOffset = 8.0f;
    double ringing[3] {};
    // The church that stays on fills slot 0, the reference for the other two. Each run has a new
    // field and the same seed, so the three hear identical noise.
    for (const int after : { 6, 0, 1 })
    {
        SpaceField field;
        field.prepare (rate);
        p.space = 6.0f;
        const auto church = fieldCoefficientsFor (p, rate, field);
        p.space = static_cast<float> (after);
        const auto next = fieldCoefficientsFor (p, rate, field);
        std::mt19937 random (9);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        double energy = 0.0;
        for (int start = 0; start < static_cast<int> (1.2 * rate); start += chunkLength)
        {
            // Decided by the chunk's first sample, so noise and silence never share a chunk and
            // the coefficients change exactly where the input stops.
            const bool playing = start < static_cast<int> (0.5 * rate);
            DirectPath::Output direct[chunkLength] {};
            StereoFloat room[chunkLength];
            for (int n = 0; n < chunkLength; ++n)
            {
                direct[n].direct = playing ? StereoFloat (uniform (random), uniform (random)) : StereoFloat (0.0f);
                direct[n].arrival = direct[n].direct;
                room[n] = direct[n].direct;
            }
            const auto& c = playing ? church : next;
            // Holds in silence and after the switch too: a field that still rings must keep
            // answering, even under the settings of the fixed taps.
            ASSERT_TRUE (field.answers (c, chunkLength));
            field.process (direct, chunkLength, true, c, 0.0f, start, room);
            // Sums from 0.8 s to 1.2 s, at least 0.3 s after the noise has ended. The room starts
            // at zero there, so this energy is the field's alone.
            if (start >= static_cast<int> (0.8 * rate))
                for (const auto& sample : room)
                    energy += sample.left() * sample.left() + sample.right() * sample.right();
        }
        ringing[after == 6 ? 0 : after == 0 ? 1 : 2] = energy;
    }
    // Guards the divisions below, and shows that there was a tail to compare at all.
    ASSERT_GT (ringing[0], 0.0);
    // Within 1.5 dB means between about 0.71 and 1.41 times the energy of the church left on.
    EXPECT_NEAR (10.0 * std::log10 (ringing[1] / ringing[0]), 0.0, 1.5) << "to the fixed taps";
    EXPECT_NEAR (10.0 * std::log10 (ringing[2] / ringing[0]), 0.0, 1.5) << "to the open air";
}
