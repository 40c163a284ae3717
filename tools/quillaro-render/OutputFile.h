#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quillaro
{
// An audio file written under a hidden temporary name in the target's folder and
// renamed into place by commit(). Destroying it without a commit deletes the
// temporary file, so a failed or interrupted render leaves nothing under the
// output's name.
class OutputFile
{
public:
    // Checks the name alone: .wav takes 16, 24 or 32 (float) bits, .flac 16 or 24.
    // Returns an error message, or an empty string. bits 0 means the default.
    static juce::String checkFormat (const juce::File& target, int bitsPerSample);
    static int defaultBits (const juce::File& target);

    OutputFile (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample);
    ~OutputFile();

    bool isOpen() const { return writer != nullptr; }
    const juce::String& getError() const { return error; }

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);
    bool commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
} // namespace quillaro
