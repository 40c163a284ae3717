/*
 * Runs audio through one plug-in processor in blocks, setting automated parameters between them.
 * The constructor fixes layout and values before it prepares the processor; process may then be
 * called repeatedly, and samplesProcessed carries the automation's time on from call to call. The
 * static render wraps both for a buffer held in memory.
 */
#include "ProcessorSession.h"

namespace quillaro
{
namespace
{
juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

ProcessorSession::ProcessorSession (const ParameterSettings& settings, int numInputChannels, int numOutputChannels, double rate,
                                    int samplesPerBlock, bool exactMath, const Automation& automation)
    : inputChannels (numInputChannels), outputChannels (numOutputChannels), blockSize (samplesPerBlock), sampleRate (rate)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (inputChannels));
    layout.outputBuses.add (channelSet (outputChannels));
    [[maybe_unused]] const bool accepted = processor.setBusesLayout (layout);
    jassert (accepted); // the tool only asks for the three layouts the plug-in accepts

    settings.applyTo (processor);
    for (const auto& course : automation.getCourses())
    {
        // The pointer belongs to the processor, a member of this session declared before the list,
        // so it stays valid as long as the list does.
        auto* parameter = processor.parameters.getParameter (course.parameterId);
        jassert (parameter != nullptr);
        moving.push_back ({ parameter, course });
    }
    // Prepared at the values of the first block, so nothing glides towards them.
    applyAutomation (0.0);
    processor.setNonRealtime (true);
    if (exactMath)
        processor.setMathLevel (VectorMath::Level::exact);
    // prepareToPlay does not itself store the rate and block size in the base class, so
    // getSampleRate() and getBlockSize() depend on this call.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void ProcessorSession::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= getNumChannels() && buffer.getNumSamples() >= numSamples);

    // The last block may be short: 1200 samples at a block size of 512 run as 512, 512 and 176.
    // The block size must be above zero, or the loop would not advance.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = juce::jmin (blockSize, numSamples - start);
        for (int ch = inputChannels; ch < outputChannels; ++ch)
            buffer.clear (ch, start, count);

        // A view of this block: no copy and no allocation per block.
        float* channels[2] {};
        for (int ch = 0; ch < getNumChannels(); ++ch)
            channels[ch] = buffer.getWritePointer (ch, start);
        juce::AudioBuffer<float> block (channels, getNumChannels(), count);

        // Time is derived from the sample count, so no rounding error builds up: at 48000 Hz, the
        // block after the first 512 samples gets the values for about 0.0107 s.
        applyAutomation ((double) samplesProcessed / sampleRate);
        midi.clear();
        processor.processBlock (block, midi);
        samplesProcessed += count;
    }
}

void ProcessorSession::applyAutomation (double seconds)
{
    for (const auto& [parameter, course] : moving)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (course.valueAt (seconds)));
}

juce::AudioBuffer<float> ProcessorSession::render (const ParameterSettings& settings, const juce::AudioBuffer<float>& input,
                                                   int outputChannels, double sampleRate, int blockSize, int tailSamples)
{
    ProcessorSession session (settings, input.getNumChannels(), outputChannels, sampleRate, blockSize);
    const int length = input.getNumSamples() + tailSamples;
    juce::AudioBuffer<float> buffer (session.getNumChannels(), length);
    // A new buffer is not zeroed, and the samples past the input have to be silence for the tail.
    buffer.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    session.process (buffer, length);
    buffer.setSize (outputChannels, length, true);
    return buffer;
}
} // namespace quillaro
