/*
 * Drives a processor through whole buffers the way a host would, for tests that compare its output
 * sample by sample. Construction fixes the layout and prepares, set then moves parameters, and
 * render feeds the blocks. The processor keeps its state between render calls, so a second buffer
 * continues the first.
 */
#pragma once

#include "processor/QuillaroAudioProcessor.h"

#include <random>

namespace quillaro
{
// A processor in a given bus layout, prepared, with parameters set by their IDs.
struct ProcessorRig
{
    ProcessorRig (int inputs, int outputs, double sampleRate = 48000.0, bool prepare = true)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        processor.setBusesLayout (layout);
        // The 512 is only the announced block size; render may use another.
        if (prepare)
            processor.prepareToPlay (sampleRate, 512);
    }

    void set (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The host call takes a normalised value, so the plain one is converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Renders the whole buffer in place, in blocks of the given size.
    void render (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The last block takes what remains: 3000 samples in blocks of 512 end with one of
            // 440.
            const int length = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processor.processBlock (block, midi);
        }
    }

    QuillaroAudioProcessor processor;
};

// Channel 0 is drawn completely before channel 1, so for one seed a mono buffer equals the first
// channel of a stereo one.
inline juce::AudioBuffer<float> noiseBuffer (int channels, int length, unsigned seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
            buffer.setSample (ch, n, uniform (random));
    return buffer;
}

inline bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int n = 0; n < a.getNumSamples(); ++n)
        if (a.getSample (channelA, n) != b.getSample (channelB, n))
            return false;
    return true;
}
} // namespace quillaro
