/*
 * Writes rendered audio to a WAV or FLAC file and replaces the target only once the file is
 * finished. The constructor opens a temporary file and hands its stream to a format writer,
 * write() appends blocks to it, and commit() closes the writer before the rename. A null writer is
 * the shared sign that nothing can be written, either because opening failed or because commit()
 * has already run.
 */
#include "OutputFile.h"

namespace quillaro
{
namespace
{
bool isFlac (const juce::File& file) { return file.hasFileExtension ("flac"); }
bool isWav (const juce::File& file) { return file.hasFileExtension ("wav"); }
} // namespace

juce::String OutputFile::checkFormat (const juce::File& target, int bitsPerSample)
{
    if (! isWav (target) && ! isFlac (target))
        return "the output must be a .wav or .flac file: " + target.getFullPathName();
    // Zero bits passes here and becomes 24 for FLAC in the constructor.
    if (isFlac (target) && bitsPerSample == 32)
        return "FLAC output takes --bits 16 or 24";
    return {};
}

int OutputFile::defaultBits (const juce::File& target) { return isFlac (target) ? 24 : 32; }

OutputFile::OutputFile (const juce::File& targetFile, double sampleRate, int numChannels, int bitsPerSample)
    : target (targetFile), temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
    const int bits = bitsPerSample != 0 ? bitsPerSample : defaultBits (target);
    std::unique_ptr<juce::AudioFormat> format;
    // Any extension but .flac is written as WAV, so checkFormat() has to refuse other names
    // beforehand.
    if (isFlac (target))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (! stream->openedOk())
    {
        error = "cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return;
    }

    // The writer takes over the stream only on success; on null the unique_ptr still owns it and
    // closes it.
    writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + juce::String (bits) + "-bit " + format->getFormatName() + " at " + juce::String (sampleRate)
            + " Hz: " + target.getFullPathName();
        return;
    }
    stream.release(); // the writer owns it now
}

OutputFile::~OutputFile()
{
    // The writer keeps the temporary file open, and Windows will not delete an open file, so it
    // goes first.
    writer.reset();
    temporary.deleteTemporaryFile();
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        return true;
    error = "writing " + target.getFullPathName() + " failed (disk full?)";
    return false;
}

bool OutputFile::commit()
{
    if (writer == nullptr)
        return false;

    // Deleting the writer finishes the file (header sizes, FLAC stream info).
    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the finished file into place: " + target.getFullPathName();
        return false;
    }
    return true;
}
} // namespace quillaro
