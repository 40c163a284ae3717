#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

namespace quillaro
{
// Small audio fixtures for the renderer's tests, and a render straight through
// QuillaroAudioProcessor that does not use any of the tool's code.
class AudioFixtures
{
public:
    // 0.12 s tone bursts every 0.25 s over low noise, a different tone per channel.
    static juce::AudioBuffer<float> makeSignal (int channels, int numSamples, double sampleRate);

    // Format by extension: .wav, .aif/.aiff or .flac.
    static void write (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample);

    struct Loaded
    {
        bool ok = false;
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
    };
    static Loaded read (const juce::File& file);

    // Parameter values by ID, set through the parameters' normalised values.
    using Values = std::map<juce::String, float>;
    static juce::AudioBuffer<float> renderWithProcessor (const Values& values, const juce::AudioBuffer<float>& input,
                                                         int outputChannels, double sampleRate, int blockSize, int tailSamples);
};
} // namespace quillaro
