#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A soak instance's test signal: a tone per channel whose level swells, a click train
// and a little noise, all from a seed. It is made a sample at a time, so any split into
// blocks gives the same samples.
class SoakInput
{
public:
    explicit SoakInput (std::uint32_t seed);

    // The next numSamples of every channel of the buffer, from its start.
    void fill (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;

private:
    float nextNoise() noexcept;

    static constexpr double sampleRate = 48000.0;
    double toneHz[2];
    double swellHz;
    std::int64_t clickPeriodSamples;
    std::uint32_t noiseState;
    std::int64_t position = 0;
};
