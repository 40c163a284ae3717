#pragma once

#include "Random.h"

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
        double gainDb = 0.0;      // with a varied chain: the peak level, dB full scale
        // What a listener's ear cannot read off directly, kept to measure how far the
        // material itself allows a distance to be told: the response's energy within 2.5 ms of
        // its direct sound over the rest, and the microphone's pressure share (1: omni).
        double directToReverberantDb = 0.0;
        double pressureShare = 1.0;
    };

    enum class Simulator
    {
        image,     // RoomSimulator
        stochastic // StochasticRoomSimulator
    };

    // Distances drawn log-uniformly from 0.25 to 15 m, reverberation times log-uniformly
    // from 0.2 to 2 s, unless given. A plain chain is an omni microphone, its self-noise 30
    // to 70 dB below the loud part and a gain of +-20 dB; a varied one draws an omni or a
    // cardioid microphone and a RecordingChain.
    struct Draw
    {
        double distanceMetres = 0.0; // 0: drawn
        double rt60Seconds = 0.0;    // 0: drawn
        double longestSeconds = 6.0;
        Simulator simulator = Simulator::image;
        bool variedChain = false;
    };

    static Clip make (const std::vector<float>& dry, double sampleRate, const Draw& draw, Random& random);

    // 10 log10 of the energy within 2.5 ms of the strongest sample over the energy outside.
    static double directToReverberantDb (const std::vector<float>& response, double sampleRate);

    // FFT convolution.
    static std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b);
};
} // namespace quillaro::listen
