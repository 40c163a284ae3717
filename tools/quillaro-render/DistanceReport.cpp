/*
 * Reads the beginning of an audio file into memory, hands it to DistanceEstimator and words the
 * answer as text or JSON. run() takes each input through hear() and then through describe() or
 * toJson(), which both write distances with formatMetres() so that the two forms agree. Failures
 * travel in Heard::error: look at it before the estimate, which is still the default one when the
 * file could not be read.
 */
#include "DistanceReport.h"

#include "FileRenderer.h"

#include <cstdio>

namespace quillaro
{
using listen::DistanceEstimator;

DistanceReport::Heard DistanceReport::hear (const juce::File& input)
{
    Heard heard;
    if (! input.existsAsFile())
    {
        heard.error = "input file not found: " + input.getFullPathName();
        return heard;
    }
    juce::AudioFormatManager formats;
    FileRenderer::registerInputFormats (formats);
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr || reader->sampleRate <= 0)
    {
        heard.error = "cannot read " + input.getFullPathName() + ": not a WAV, AIFF or FLAC file, or damaged";
        return heard;
    }
    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
    {
        heard.error = input.getFullPathName() + " has " + juce::String (channels) + " channels; only mono and stereo files can be heard";
        return heard;
    }
    // The cap is applied before the cast to int: at 48 kHz it is 60 * 48000 = 2880000 samples,
    // however many hours the file holds. A file without samples skips the read and reaches the
    // estimator with length 0.
    const auto length = (int) juce::jmin (reader->lengthInSamples, (juce::int64) (longestSeconds * reader->sampleRate));
    juce::AudioBuffer<float> buffer (channels, juce::jmax (length, 0));
    if (length > 0 && ! reader->read (buffer.getArrayOfWritePointers(), channels, 0, length))
    {
        heard.error = "reading " + input.getFullPathName() + " failed";
        return heard;
    }
    heard.estimate = DistanceEstimator::estimate (buffer.getArrayOfReadPointers(), channels, length, reader->sampleRate);
    return heard;
}

juce::String DistanceReport::formatMetres (float metres)
{
    // Two decimals below 1 m, one below 10 m, whole metres from there (the framework writes
    // every digit when asked for none); a value that rounds up to the next range takes its form.
    if (metres >= 9.95f)
        return juce::String (juce::roundToInt (metres));
    // 0.994 gives 0.99 and 0.996 gives 1.0; 9.94 gives 9.9, while 9.96 has already left above as
    // 10.
    return juce::String (metres, metres < 0.995f ? 2 : 1);
}

juce::String DistanceReport::describe (const DistanceEstimator::Estimate& e)
{
    if (! e.ok())
        return juce::String ("cannot tell: ") + e.reason();
    return "about " + formatMetres (e.metres) + " m (" + formatMetres (e.lowMetres) + " to " + formatMetres (e.highMetres) + " m)";
}

juce::String DistanceReport::toJson (const juce::File& input, const Heard& heard)
{
    // The var shares ownership of the reference-counted object and frees it, so nothing here
    // deletes it.
    auto* object = new juce::DynamicObject();
    const juce::var result (object);
    object->setProperty ("file", input.getFileName());
    if (heard.error.isNotEmpty())
    {
        object->setProperty ("error", heard.error);
    }
    else if (heard.estimate.ok())
    {
        // Rounded as the text is, so that both forms say the same.
        object->setProperty ("metres", formatMetres (heard.estimate.metres).getDoubleValue());
        object->setProperty ("low", formatMetres (heard.estimate.lowMetres).getDoubleValue());
        object->setProperty ("high", formatMetres (heard.estimate.highMetres).getDoubleValue());
    }
    else
    {
        // Picked by the verdict's number, so the names must keep the order of the estimator's
        // enum, and a new verdict needs its entry here.
        const char* verdicts[] { "estimated", "too-short", "silence", "noise-only" };
        object->setProperty ("metres", juce::var());
        object->setProperty ("verdict", verdicts[(int) heard.estimate.verdict]);
        object->setProperty ("reason", heard.estimate.reason());
    }
    return juce::JSON::toString (result, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::singleLine));
}

int DistanceReport::run (const juce::Array<juce::File>& inputs, bool json)
{
    int status = ExitStatus::ok;
    for (const auto& input : inputs)
    {
        const auto heard = hear (input);
        if (heard.error.isNotEmpty())
        {
            // Later files that succeed do not reset this. With json the failed file still gets its
            // line on standard output; as text it goes to standard error and the loop moves on.
            status = ExitStatus::failed;
            if (! json)
            {
                std::fprintf (stderr, "quillaro-render: %s\n", heard.error.toRawUTF8());
                continue;
            }
        }
        const auto line = json ? toJson (input, heard) : input.getFileName() + ": " + describe (heard.estimate);
        std::printf ("%s\n", line.toRawUTF8());
        // Each answer leaves at once, even into a pipe, where standard output is otherwise held
        // back until its buffer fills.
        std::fflush (stdout);
    }
    return status;
}
} // namespace quillaro
