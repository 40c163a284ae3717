#pragma once

#include "Random.h"
#include "RoomSimulator.h"

#include <vector>

namespace quillaro::listen
{
// One recording as a microphone in a room would make it: a dry source played at a
// distance, the microphone's self-noise, a random gain and a random lead-in, so that
// neither the level nor the start gives the distance away.
class ClipMaker
{
public:
    struct Clip
    {
        std::vector<float> samples;
        double sampleRate = 16000.0;
        double distanceMetres = 1.0;
        double rt60Seconds = 0.5; // of the room, at 1 kHz
        double noiseDb = -60.0;   // self-noise below the recording's loud part
        double gainDb = 0.0;
    };

    // Distances drawn log-uniformly from 0.25 to 15 m, reverberation times log-uniformly
    // from 0.2 to 2 s, unless given.
    struct Draw
    {
        double distanceMetres = 0.0; // 0: drawn
        double rt60Seconds = 0.0;    // 0: drawn
        double longestSeconds = 6.0;
    };

    static Clip make (const std::vector<float>& dry, double sampleRate, const Draw& draw, Random& random);

    // FFT convolution.
    static std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b);
};
} // namespace quillaro::listen
