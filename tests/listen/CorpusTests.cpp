// The simulated rooms that the estimator is trained and tested on: if they ring for the
// wrong time or put the direct sound in the wrong place, every figure measured on them
// is wrong too.
#include "ClipMaker.h"
#include "RecordingChain.h"
#include "RoomSimulator.h"
#include "StochasticRoomSimulator.h"
#include "listen/ListenFixtures.h"
#include "listen/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace quillaro::listen::test
{
namespace
{
// The response's octave band around 1 kHz, by a smooth mask on its spectrum, padded so
// that the mask's ringing does not wrap around onto the tail.
std::vector<double> octaveAround1k (const std::vector<float>& response, double rate)
{
    const int size = 2 * Fft::sizeFor ((int) response.size());
    Fft fft (size);
    std::vector<std::complex<float>> x ((size_t) size);
    for (size_t i = 0; i < response.size(); ++i)
        x[i] = { response[i], 0.0f };
    fft.forward (x);
    for (int k = 0; k < size; ++k)
    {
        const double f = std::min (k, size - k) * rate / size;
        const double octaves = f > 0.0 ? std::abs (std::log2 (f / 1000.0)) : 10.0;
        x[(size_t) k] *= octaves < 1.0 ? (float) (0.5 + 0.5 * std::cos (3.14159265358979 * octaves)) : 0.0f;
    }
    fft.inverse (x);
    std::vector<double> band (response.size());
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = x[i].real();
    return band;
}

// T20 from Schroeder's backward integration: the time of the fall from -5 to -25 dB,
// times 3, counted from `from` so that a strong direct sound does not hide the decay.
double t20Seconds (const std::vector<double>& band, double rate, size_t from)
{
    std::vector<double> remaining (band.size() + 1, 0.0);
    for (size_t i = band.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + band[i] * band[i];
    size_t at5 = 0, at25 = 0;
    for (size_t i = from; i < band.size(); ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / remaining[from]);
        if (at5 == 0 && db < -5.0)
            at5 = i;
        if (db < -25.0)
        {
            at25 = i;
            break;
        }
    }
    return 3.0 * (double) (at25 - at5) / rate;
}

TEST (SimulatedRooms, RingForTheirReverberationTime)
{
    for (double rt60 : { 0.25, 0.6, 1.2, 2.0 })
        for (double distance : { 0.5, 4.0 })
        {
            Random random (400 + (std::uint64_t) (rt60 * 100) + (std::uint64_t) distance);
            const auto room = RoomSimulator::makeRoom (rt60, distance, random);
            const auto placement = RoomSimulator::place (room, distance, random);
            const auto response = RoomSimulator::impulseResponse (room, placement, clipRate, random);
            const double expected = RoomSimulator::reverberationSeconds (room, 3);
            EXPECT_NEAR (expected, rt60, rt60 * 0.1) << "the room drawn for " << rt60 << " s";
            const auto afterEarly = (size_t) ((placement.distanceMetres() / 343.0 + 0.05) * clipRate);
            EXPECT_NEAR (t20Seconds (octaveAround1k (response, clipRate), clipRate, afterEarly), expected, expected * 0.2)
                << "RT60 " << rt60 << " s at " << distance << " m";
        }
}

TEST (SimulatedRooms, TheSecondSimulatorRingsForItsReverberationTimeAndItsDirectSoundArrivesOnTime)
{
    for (double rt60 : { 0.25, 0.6, 1.2, 2.0 })
        for (double distance : { 0.5, 4.0, 12.0 })
        {
            Random random (600 + (std::uint64_t) (rt60 * 100) + (std::uint64_t) distance);
            const auto room = StochasticRoomSimulator::makeRoom (rt60, distance, random);
            auto placement = StochasticRoomSimulator::place (room, distance, random);
            placement.directivity.fill (1.0); // an omni source, so that the direct sound's level is known
            const auto response = StochasticRoomSimulator::impulseResponse (room, placement, clipRate, random);
            const double expected = StochasticRoomSimulator::reverberationSeconds (room, 3);
            EXPECT_NEAR (expected, rt60, rt60 * 0.05) << "the room drawn for " << rt60 << " s";
            const auto afterEarly = (size_t) ((distance / 343.0 + 0.16) * clipRate);
            EXPECT_NEAR (t20Seconds (octaveAround1k (response, clipRate), clipRate, afterEarly), expected, expected * 0.2)
                << "RT60 " << rt60 << " s at " << distance << " m";

            const double arrival = distance / 343.0 * clipRate;
            const auto first = std::max_element (response.begin(), response.begin() + (long) arrival + 8,
                                                 [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_NEAR ((double) (first - response.begin()), arrival, 1.0) << distance << " m";
            const double peak = std::hypot ((double) *first, (double) std::max (std::abs (first[-1]), std::abs (first[1])));
            EXPECT_NEAR (peak * distance, 1.0, 0.3) << distance << " m";
        }
}

TEST (SimulatedRooms, AFarSourceHearsLessOfTheSecondSimulatorsReverberantFieldThanANearOne)
{
    // Barron: the reflected energy falls as exp(-13.8 r / (c T)) with the distance r, as the
    // field is counted from the emission; a room of 1 s loses 1.6 dB of it between 1 and 10 m.
    const auto reflected = [] (double distance) {
        double sum = 0.0;
        for (std::uint64_t seed = 0; seed < 8; ++seed)
        {
            Random random (700 + seed);
            auto room = StochasticRoomSimulator::makeRoom (1.0, 12.0, random);
            auto placement = StochasticRoomSimulator::place (room, distance, random);
            const auto response = StochasticRoomSimulator::impulseResponse (room, placement, clipRate, random);
            for (size_t i = (size_t) ((distance / 343.0 + 0.003) * clipRate); i < response.size(); ++i)
                sum += (double) response[i] * response[i];
        }
        return 10.0 * std::log10 (sum);
    };
    EXPECT_NEAR (reflected (1.0) - reflected (10.0), 10.0 * std::log10 (std::exp (13.8 * 9.0 / 343.0)), 0.8);
}

TEST (SimulatedRooms, ACardioidHearsLessOfTheRoomThanAnOmniInBothSimulators)
{
    // Aimed at the source, a cardioid keeps the direct sound and takes a diffuse field at
    // a^2 + (1 - a)^2 / 3 of an omni's power: -4.8 dB at a = 0.5, so its direct-to-reverberant
    // ratio is that much higher, less what aiming up to 0.5 rad off the source costs the
    // direct sound (about 1 dB). Eight rooms of each simulator, 2 to 5 m, seeds shared by the
    // two microphones.
    Microphone cardioid;
    cardioid.pressureShare = 0.5;
    EXPECT_NEAR (10.0 * std::log10 (cardioid.diffusePowerGain()), -4.77, 0.01);
    for (const bool stochastic : { false, true })
    {
        double omniDb = 0.0, cardioidDb = 0.0;
        for (std::uint64_t seed = 0; seed < 8; ++seed)
        {
            const double distance = 2.0 + 0.4 * (double) seed, rt60 = 0.4 + 0.2 * (double) seed;
            const auto drr = [&] (const Microphone& microphone) {
                Random random (900 + seed);
                if (stochastic)
                {
                    const auto room = StochasticRoomSimulator::makeRoom (rt60, distance, random);
                    auto placement = StochasticRoomSimulator::place (room, distance, random);
                    placement.directivity.fill (1.0);
                    return ClipMaker::directToReverberantDb (
                        StochasticRoomSimulator::impulseResponse (room, placement, clipRate, random, microphone), clipRate);
                }
                const auto room = RoomSimulator::makeRoom (rt60, distance, random);
                const auto placement = RoomSimulator::place (room, distance, random);
                return ClipMaker::directToReverberantDb (RoomSimulator::impulseResponse (room, placement, clipRate, random, microphone),
                                                         clipRate);
            };
            omniDb += drr (Microphone {}) / 8.0;
            cardioidDb += drr (cardioid) / 8.0;
        }
        EXPECT_NEAR (cardioidDb - omniDb, 4.77, 1.5) << (stochastic ? "second simulator" : "first simulator");
    }
}

TEST (RecordingChains, PutThePeakAndTheNoiseWhereTheyWereDrawn)
{
    for (std::uint64_t seed = 0; seed < 12; ++seed)
    {
        Random random (800 + seed);
        const RecordingChain chain (clipRate, random);
        EXPECT_GE (chain.peakDb, RecordingChain::quietestPeakDb);
        EXPECT_LE (chain.peakDb, RecordingChain::loudestPeakDb);
        auto tone = std::vector<float> ((size_t) clipRate, 0.0f);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) std::sin (2.0 * 3.14159265358979 * 440.0 * (double) i / clipRate);
        chain.colour (tone);
        const size_t lead = (size_t) (0.5 * clipRate);
        const auto recording = chain.record (tone, lead, lead + tone.size(), random);
        ASSERT_EQ (recording.size(), lead + tone.size());
        // The lead-in holds the noise alone, at the floor drawn for the loudest peak, lowered
        // with the take's own level; the peak is the signal's, to within the noise.
        double noise = 0.0;
        for (size_t i = (size_t) (0.05 * clipRate); i < lead - (size_t) (0.05 * clipRate); ++i)
            noise += (double) recording[i] * recording[i];
        noise = 10.0 * std::log10 (noise / (double) (lead - (size_t) (0.1 * clipRate)));
        const double floorDb = chain.noiseDb + chain.peakDb - RecordingChain::loudestPeakDb;
        EXPECT_GE (chain.noiseDb, RecordingChain::leastNoiseDb);
        EXPECT_LE (chain.noiseDb, RecordingChain::mostNoiseDb);
        EXPECT_NEAR (noise, floorDb, 1.0) << "seed " << seed;
        float peak = 0.0f;
        for (size_t i = lead; i < recording.size(); ++i)
            peak = std::max (peak, std::abs (recording[i]));
        EXPECT_NEAR (peak, std::pow (10.0, chain.peakDb / 20.0), 0.01 + 5.0 * std::pow (10.0, floorDb / 20.0)) << "seed " << seed;
    }
}

TEST (SimulatedRooms, DirectSoundArrivesOnTimeAtItsLevel)
{
    for (double distance : { 0.25, 1.0, 3.5, 14.0 })
    {
        Random random (500 + (std::uint64_t) (distance * 4));
        const auto room = RoomSimulator::makeRoom (0.5, distance, random);
        const auto placement = RoomSimulator::place (room, distance, random);
        EXPECT_NEAR (placement.distanceMetres(), distance, 0.01 * distance) << "placed at";
        const auto response = RoomSimulator::impulseResponse (room, placement, clipRate, random);

        const double arrival = placement.distanceMetres() / 343.0 * clipRate;
        const auto first = std::max_element (response.begin(), response.begin() + (long) arrival + 8,
                                             [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_NEAR ((double) (first - response.begin()), arrival, 1.0) << distance << " m";
        // A fractional delay spreads the impulse over two samples.
        const double peak = std::hypot ((double) *first, (double) std::max (std::abs (first[-1]), std::abs (first[1])));
        EXPECT_NEAR (peak * placement.distanceMetres(), 1.0, 0.3) << distance << " m";
    }
}

TEST (SimulatedRooms, MaterialFollowsFromItsSeed)
{
    const auto a = makeClip (31, SyntheticSources::Kind::pluck, 2.0, 0.7);
    const auto b = makeClip (31, SyntheticSources::Kind::pluck, 2.0, 0.7);
    const auto c = makeClip (32, SyntheticSources::Kind::pluck, 2.0, 0.7);
    EXPECT_EQ (a.samples, b.samples);
    EXPECT_NE (a.samples, c.samples);
}
} // namespace
} // namespace quillaro::listen::test
