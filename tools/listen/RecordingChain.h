#pragma once

#include "Random.h"

#include <vector>

namespace quillaro::listen
{
// What lies between the microphone and the file, drawn at random as real recordings vary:
// a high-pass filter, low and high shelves, mild compression, a peak level from -30 to
// -1 dBFS and self-noise from -75 to -40 dBFS. The noise is the take's floor at the loudest
// peak; a take recorded lower has its floor lower with it, as a preamp's gain moves both.
// No band limit: the analysis reads nothing above 7 kHz, so one down to 8 kHz cannot reach it.
// Training and test material only.
class RecordingChain
{
public:
    static constexpr double quietestPeakDb = -30.0, loudestPeakDb = -1.0;
    static constexpr double leastNoiseDb = -75.0, mostNoiseDb = -40.0; // RMS, dB full scale

    // Draws a chain; every draw comes from random, so a clip follows from its seed.
    RecordingChain (double sampleRate, Random& random);

    // The filters and the compressor, on the signal alone.
    void colour (std::vector<float>& signal) const;

    // Peak level and self-noise over the whole recording (lead-in included): signal starts at
    // sample `lead` of a recording `length` long.
    std::vector<float> record (const std::vector<float>& signal, size_t lead, size_t length, Random& random) const;

    double peakDb = -6.0;
    double noiseDb = -60.0; // the floor at the loudest peak, dB full scale RMS

    // The floor as recorded, at this take's peak level.
    double recordedNoiseDb() const { return noiseDb + peakDb - loudestPeakDb; }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        void run (std::vector<float>& x) const;
    };
    static Biquad highPass (double f, double rate);
    static Biquad shelf (bool high, double f, double gainDb, double rate);

    double rate;
    std::vector<Biquad> filters;
    bool compress = false;
    double thresholdBelowPeakDb = 12.0, ratio = 2.0, attackSeconds = 0.01, releaseSeconds = 0.1;
    double humShare = 0.0; // the hum's share of the noise's amplitude
};
} // namespace quillaro::listen
