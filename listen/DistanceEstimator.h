#pragma once

#include "listen/DistanceFeatures.h"

namespace quillaro::listen
{
// Hears how far from the microphone a recording was made. Takes mono or stereo audio
// at any sample rate; returns a distance in metres with a range, or why it cannot tell.
// Deterministic, and independent of the recording's gain and of where it starts.
class DistanceEstimator
{
public:
    static constexpr float nearestMetres = 0.25f;
    static constexpr float farthestMetres = 15.0f;
    static constexpr double shortestSeconds = 1.0;     // of material in all
    static constexpr double leastActiveSeconds = 1.0;  // of it above its own floor
    static constexpr float silenceRms = 1.0e-6f;       // -120 dB full scale: digital silence
    static constexpr float leastDynamicRangeDb = 12.0f; // steadier than this is noise or a drone

    enum class Verdict
    {
        estimated,
        tooShort,
        silence,
        noiseOnly
    };

    struct Estimate
    {
        Verdict verdict = Verdict::tooShort;
        float metres = 0.0f; // set when estimated
        float lowMetres = 0.0f;
        float highMetres = 0.0f;
        double activeSeconds = 0.0;

        bool ok() const { return verdict == Verdict::estimated; }
        // Why there is no estimate, in words for the user; empty when there is one.
        const char* reason() const;
    };

    // channels[c][i], numChannels 1 or 2 (more are mixed alike).
    static Estimate estimate (const float* const* channels, int numChannels, int numSamples, double sampleRate);

    // The two halves of estimate(): the measurement, as the training tools export it,
    // and the verdict on it.
    static DistanceFeatures::Measurement measure (const float* const* channels, int numChannels, int numSamples, double sampleRate);
    static Estimate judge (const DistanceFeatures::Measurement& measurement);
};
} // namespace quillaro::listen
