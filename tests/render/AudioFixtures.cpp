/*
 * Builds repeatable test signals, moves them to and from audio files through JUCE's formats, and
 * renders them through a QuillaroAudioProcessor. The functions share no state: a caller passes the
 * buffer from one to the next, and equal arguments to makeSignal give equal samples. Reading
 * reports failure in the returned struct, while writing and rendering check their steps with
 * jassert.
 */
#include "AudioFixtures.h"

#include "processor/QuillaroAudioProcessor.h"

#include <cmath>

using namespace quillaro;

juce::AudioBuffer<float> AudioFixtures::makeSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    // The fixed seed makes the noise repeatable. One generator runs on from channel to channel, so
    // the channels do not share their noise.
    juce::Random random (1234);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        const double hz = 330.0 * (ch + 1);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            // At 48 kHz a period is 12000 samples: samples 0 to 5759 carry the tone, 5760 to 11999
            // only the noise.
            const bool burst = std::fmod (t, 0.25) < 0.12;
            // The peak stays near 0.51 (0.5 of tone, 0.01 of noise), so integer formats do not
            // clip it.
            data[i] = (float) ((burst ? 0.5 : 0.0) * std::sin (juce::MathConstants<double>::twoPi * hz * t))
                + 0.02f * (random.nextFloat() - 0.5f);
        }
    }
    return buffer;
}

void AudioFixtures::write (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // FileOutputStream appends to a file that exists, so the old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bitsPerSample, {}, 0));
    jassert (writer != nullptr);
    // The writer now owns the stream and deletes it; keeping it here too would delete it twice.
    // The file is finished when the writer is destroyed on return.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

AudioFixtures::Loaded AudioFixtures::read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Loaded loaded;
    // A file no format can open comes back with ok false and an empty buffer.
    if (reader == nullptr)
        return loaded;
    loaded.sampleRate = reader->sampleRate;
    loaded.bitsPerSample = (int) reader->bitsPerSample;
    loaded.floatingPoint = reader->usesFloatingPointData;
    loaded.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    loaded.ok = reader->read (&loaded.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return loaded;
}

juce::AudioBuffer<float> AudioFixtures::renderWithProcessor (const Values& values, const juce::AudioBuffer<float>& input,
                                                             int outputChannels, double sampleRate, int blockSize,
                                                             int tailSamples)
{
    QuillaroAudioProcessor processor;
    for (const auto& [id, value] : values)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        // Values are in the parameter's own units, but the setter takes 0 to 1.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    const auto set = [] (int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (input.getNumChannels()));
    layout.outputBuses.add (set (outputChannels));
    const bool accepted = processor.setBusesLayout (layout);
    jassert (accepted);
    juce::ignoreUnused (accepted);
    // Layout and parameters are set by now, so the processor prepares with both known.
    processor.prepareToPlay (sampleRate, blockSize);

    const int length = input.getNumSamples() + tailSamples;
    juce::AudioBuffer<float> output (outputChannels, length);
    output.clear();
    // A mono input fills only channel 0 of a stereo output; the other channel and the tail stay
    // silent from clear(). The input may not have more channels than the output.
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        output.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
        const int count = std::min (blockSize, length - start);
        juce::AudioBuffer<float> block (outputChannels, count);
        for (int ch = 0; ch < outputChannels; ++ch)
            block.copyFrom (ch, 0, output, ch, start, count);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < outputChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, count);
    }
    return output;
}
