#pragma once

#include "Microphone.h"
#include "Random.h"
#include "RoomSimulator.h"

#include <array>
#include <vector>

namespace quillaro::listen
{
// Room responses built on other assumptions than RoomSimulator's, so that a model trained
// on one can be tested on rooms it has never met:
// - no shoebox: a room is its volume and its surface, the surface 6.5 to 10 times V^(2/3)
//   (fittings, balconies, alcoves), and the walls are a mix of materials, each with its own
//   absorption curve, instead of one colour with a tilt;
// - Sabine's reverberation time, not Eyring's, and the air's absorption from ISO 9613-1 at
//   a drawn temperature and humidity, not one fixed table;
// - the early part is a floor reflection and then reflections at random times, as many per
//   second as 4 pi c^3 t^2 / V, each partly scattered into a short burst, not image sources;
// - the reverberant energy falls from the moment of emission (Barron's revised theory), so a
//   far source hears less of it than a near one in the same room;
// - the source is directional, more so in the high bands, and faces the microphone only
//   roughly, which moves the direct-to-reverberant ratio per band.
// Training and test material only.
class StochasticRoomSimulator
{
public:
    static constexpr int numBands = RoomSimulator::numBands;

    struct Room
    {
        double volume = 200.0;  // m^3
        double surface = 200.0; // m^2
        std::array<double, numBands> absorption {};       // mean Sabine coefficient per band
        std::array<double, numBands> floorAbsorption {};  // of the floor, for its reflection
        std::array<double, numBands> scattering {};       // share of a reflection's energy scattered
        std::array<double, numBands> airPerMetre {};      // intensity attenuation m, 1/m
        double rt60Seconds = 0.5;                         // at 1 kHz, as drawn
    };

    struct Placement
    {
        double distanceMetres = 1.0;
        double microphoneHeight = 1.5, sourceHeight = 1.5;
        // The source's power directivity towards the microphone per band, 1 for omni.
        std::array<double, numBands> directivity {};
    };

    static Room makeRoom (double rt60Seconds, double distanceMetres, Random& random);
    static Placement place (const Room& room, double distanceMetres, Random& random);

    // Sabine: T = 0.161 V / (S a + 4 m V)
    static double reverberationSeconds (const Room& room, int band);

    // The response at sampleRate, direct sound at 1 m on the source's and the microphone's
    // axes with amplitude 1.
    static std::vector<float> impulseResponse (const Room& room, const Placement& placement, double sampleRate, Random& random,
                                               const Microphone& microphone = {});
};
} // namespace quillaro::listen
