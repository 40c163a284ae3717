#pragma once

#include "Microphone.h"
#include "Random.h"

#include <array>
#include <vector>

namespace quillaro::listen
{
// Impulse responses of shoebox rooms: the image method for the direct sound and the
// early reflections, with absorption per octave band at the walls and in the air, and
// a diffuse tail of decaying noise per band whose level and decay follow the room's
// reverberation time. Training and test material only.
class RoomSimulator
{
public:
    static constexpr int numBands = 7; // octaves 125 Hz to 8 kHz
    static constexpr double speedOfSound = 343.0; // m/s, in every simulator and microphone here
    static constexpr double bandCentresHz[numBands] { 125, 250, 500, 1000, 2000, 4000, 8000 };

    struct Room
    {
        std::array<double, 3> sizeMetres {};
        std::array<double, numBands> absorption {}; // mean absorption coefficient per band
        double rt60Seconds = 0.5;                   // at 1 kHz, as drawn
    };

    struct Placement
    {
        std::array<double, 3> source {};
        std::array<double, 3> microphone {};
        double distanceMetres() const;
    };

    // A room whose 1 kHz reverberation time is rt60Seconds, big enough to hold a source
    // at distanceMetres from the microphone; size and wall colour drawn from random.
    static Room makeRoom (double rt60Seconds, double distanceMetres, Random& random);

    // The Eyring reverberation time of a band.
    static double reverberationSeconds (const Room& room, int band);

    // A source and a microphone distanceMetres apart, both clear of the walls, or the
    // closest the room allows when the distance does not fit.
    static Placement place (const Room& room, double distanceMetres, Random& random);

    // The response at sampleRate, direct sound at 1 m has amplitude 1 (on the axis of a
    // microphone aimed at the source, to within a drawn error).
    static std::vector<float> impulseResponse (const Room& room, const Placement& placement, double sampleRate, Random& random,
                                               const Microphone& microphone = {});

    // One response from a response per band: each band's spectrum weighted by raised cosines
    // on a log-frequency axis that sum to 1, then added.
    static std::vector<float> sumBands (const std::vector<std::vector<double>>& bandResponse, double sampleRate);
};
} // namespace quillaro::listen
