#pragma once

#include "Automation.h"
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
    // Moving parameters start at their values at 0 s and follow the automation block by block.
    ProcessorSession (const ParameterSettings& settings, int inputChannels, int outputChannels, double sampleRate, int blockSize,
                      bool exactMath = false, const Automation& automation = {});

    int getNumChannels() const { return juce::jmax (inputChannels, outputChannels); }
    int getBlockSize() const { return blockSize; }

    // Processes the first numSamples of the buffer in place. The buffer holds
    // getNumChannels() channels; channels past the input's are output-only and
    // are cleared first, as a host clears them. Before each block, every moving
    // parameter is set to its value at the block's start, as a host's automation is.
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    // Renders a whole buffer plus tailSamples of silence in one go.
    static juce::AudioBuffer<float> render (const ParameterSettings& settings, const juce::AudioBuffer<float>& input,
                                            int outputChannels, double sampleRate, int blockSize, int tailSamples);

private:
    void applyAutomation (double seconds);

    QuillaroAudioProcessor processor;
    struct Moving
    {
        juce::RangedAudioParameter* parameter;
        Automation::Course course;
    };
    std::vector<Moving> moving;
    juce::MidiBuffer midi;
    int inputChannels, outputChannels, blockSize;
    double sampleRate;
    juce::int64 samplesProcessed = 0; // where the next block starts
};
} // namespace quillaro
