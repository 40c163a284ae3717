#pragma once

#include "ParameterSettings.h"
#include "processor/QuillaroAudioProcessor.h"

namespace quillaro
{
// One QuillaroAudioProcessor driven the way a host drives it: bus layout,
// prepareToPlay, then processBlock on blocks of at most the prepared size.
class ProcessorSession
{
public:
    // inputChannels 1 or 2; outputChannels 1 or 2 (mono->mono, mono->stereo, stereo->stereo).
    // exactMath renders with the C library alone, the reference; else with the fast path.
    ProcessorSession (const ParameterSettings& settings, int inputChannels, int outputChannels, double sampleRate, int blockSize,
                      bool exactMath = false);

    int getNumChannels() const { return juce::jmax (inputChannels, outputChannels); }
    int getBlockSize() const { return blockSize; }

    // Processes the first numSamples of the buffer in place. The buffer holds
    // getNumChannels() channels; channels past the input's are output-only and
    // are cleared first, as a host clears them.
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    // Renders a whole buffer plus tailSamples of silence in one go.
    static juce::AudioBuffer<float> render (const ParameterSettings& settings, const juce::AudioBuffer<float>& input,
                                            int outputChannels, double sampleRate, int blockSize, int tailSamples);

private:
    QuillaroAudioProcessor processor;
    juce::MidiBuffer midi;
    int inputChannels, outputChannels, blockSize;
};
} // namespace quillaro
