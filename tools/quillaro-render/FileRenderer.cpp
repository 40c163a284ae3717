/*
 * Renders one input file through the processor into one output file. render() turns down bad jobs
 * first, then settles the settings and the tail length, and only then opens the output and the
 * session. After that, chunks are read, searched for non-finite samples, processed in place and
 * written until input and tail are done. commit() comes last, so an early return never reaches it.
 * The describe functions put an Outcome's notes into words and return an empty string when there
 * is nothing to say.
 */
#include "FileRenderer.h"

#include "DistanceReport.h"
#include "OutputFile.h"
#include "ProcessorSession.h"
#include "processor/ParameterIds.h"
#include "processor/QuillaroAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quillaro
{
namespace
{
// Starts from a fresh Outcome, so a failed render carries only its status and message; counts and
// a heard distance gathered before the failure are dropped.
FileRenderer::Outcome failure (int status, const juce::String& message)
{
    FileRenderer::Outcome outcome;
    outcome.exitStatus = status;
    outcome.error = message;
    return outcome;
}

// An output that does not exist yet cannot be the input, so links are compared only when both
// exist. A link out.wav that points to in.wav resolves to in.wav on both sides and counts as the
// same file.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // Symbolic links and other spellings of the same path.
    return a.exists() && b.exists() && a.getLinkedTarget() == b.getLinkedTarget();
}
} // namespace

void FileRenderer::registerInputFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
}

juce::String FileRenderer::describeNonFiniteInput (const juce::File& input, const Outcome& outcome)
{
    if (outcome.nonFiniteSamples == 0)
        return {};
    char position[64];
    // render() stores a positive sample rate before it counts anything, so a count above zero also
    // means a valid divisor. Frame 24000 at 48 kHz reads 0.500000 s. Frames are numbered from 0,
    // channels in the message from 1.
    std::snprintf (position, sizeof (position), "%.6f", (double) outcome.firstNonFiniteFrame / outcome.sampleRate);
    return input.getFileName() + ": " + juce::String (outcome.nonFiniteSamples)
        + " input samples were not finite (NaN or infinite) and were rendered as silence; the first is sample "
        + juce::String (outcome.firstNonFiniteFrame) + " (" + juce::String (position) + " s) of channel "
        + juce::String (outcome.firstNonFiniteChannel + 1);
}

juce::String FileRenderer::describeHeardBase (const juce::File& input, const Outcome& outcome)
{
    if (! outcome.heardBaseMetres)
        return {};
    return input.getFileName() + ": Base Distance " + DistanceReport::formatMetres (*outcome.heardBaseMetres)
        + " m, as heard: " + outcome.heardBaseText;
}

double FileRenderer::tailSecondsFor (const ParameterSettings& settings, const Automation& automation,
                                     std::optional<double> givenSeconds, double inputSeconds)
{
    if (givenSeconds)
        return *givenSeconds;
    // A processor made just for this question is set up and asked. The automation goes on after
    // the settings, because a moving parameter has left its set value by the time the input ends.
    // A reported tail of 2.5 s gives 1 + 2.5 = 3.5 s.
    QuillaroAudioProcessor processor;
    settings.applyTo (processor);
    for (const auto& course : automation.getCourses())
        if (auto* parameter = processor.parameters.getParameter (course.parameterId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (course.valueAt (inputSeconds)));
    return defaultTailSeconds + processor.getTailLengthSeconds();
}

FileRenderer::Outcome FileRenderer::render (const Job& job, RenderProgress& progress, const std::atomic<bool>& cancelled)
{
    // Asked before the output is opened, since writing it would destroy the source.
    if (isSameFile (job.input, job.output))
        return failure (ExitStatus::usage, "the output would overwrite the input: " + job.input.getFullPathName());
    if (const auto formatError = OutputFile::checkFormat (job.output, job.bitsPerSample); formatError.isNotEmpty())
        return failure (ExitStatus::usage, formatError);
    if (! job.input.existsAsFile())
        return failure (ExitStatus::failed, "input file not found: " + job.input.getFullPathName());

    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (job.input));
    if (reader == nullptr)
        return failure (ExitStatus::failed,
                        "cannot read " + job.input.getFullPathName() + ": not a WAV, AIFF or FLAC file, or damaged");
    const int inputChannels = (int) reader->numChannels;
    if (inputChannels < 1 || inputChannels > 2)
        return failure (ExitStatus::failed,
                        job.input.getFullPathName() + " has " + juce::String (inputChannels)
                            + " channels; only mono and stereo files can be rendered");
    if (reader->lengthInSamples <= 0)
        return failure (ExitStatus::failed, job.input.getFullPathName() + " is empty: it holds no samples");
    if (reader->sampleRate <= 0)
        return failure (ExitStatus::failed, job.input.getFullPathName() + " has no valid sample rate");

    Outcome outcome;
    auto settings = job.settings;
    if (job.hearBase)
    {
        // hear() opens a reader of its own, so the one above is left alone for the render.
        const auto heard = DistanceReport::hear (job.input);
        if (heard.error.isNotEmpty())
            return failure (ExitStatus::failed, heard.error);
        if (! heard.estimate.ok())
            return failure (ExitStatus::failed, "cannot hear how far from the microphone " + job.input.getFileName()
                                                    + " was recorded: " + heard.estimate.reason() + "; give --base M instead");
        // The value as it is written, so that what is said and what is rendered agree.
        const float metres = DistanceReport::formatMetres (heard.estimate.metres).getFloatValue();
        // Put over the copied settings last, so the heard distance wins over a Base Distance in
        // the job. It must also come before tailSecondsFor(), which works from the final settings.
        settings = settings.with (ParameterIds::initialDistance, metres);
        outcome.heardBaseMetres = metres;
        outcome.heardBaseText = DistanceReport::describe (heard.estimate);
    }
    outcome.sampleRate = reader->sampleRate;
    outcome.inputChannels = inputChannels;
    outcome.outputChannels = inputChannels == 1 && job.monoToStereo ? 2 : inputChannels;

    const juce::int64 inputLength = reader->lengthInSamples;
    const auto tailSeconds =
        tailSecondsFor (settings, job.automation, job.tailSeconds, (double) inputLength / reader->sampleRate);
    const auto tailSamples = (juce::int64) std::llround (tailSeconds * reader->sampleRate);
    const juce::int64 totalLength = inputLength + tailSamples;

    OutputFile output (job.output, reader->sampleRate, outcome.outputChannels, job.bitsPerSample);
    if (! output.isOpen())
        return failure (ExitStatus::failed, output.getError());

    ProcessorSession session (settings, inputChannels, outcome.outputChannels, reader->sampleRate, job.blockSize,
                              job.exactMath, job.automation);
    // File access in chunks of many blocks keeps its per-call cost out of the
    // way; the processor still sees blocks of job.blockSize.
    const int chunkSize = job.blockSize * juce::jmax (1, 32768 / job.blockSize);
    // A chunk is a whole multiple of the block size, so only the last one can end in a shorter
    // block: blocks of 512 make 64 * 512 = 32768 samples, blocks of 1000 make 32000, and a block
    // of 65536 is a chunk by itself. The block size is a divisor here and must be at least 1.
    juce::AudioBuffer<float> buffer (session.getNumChannels(), chunkSize);

    progress.start (job.input.getFileName(), (double) totalLength / reader->sampleRate);
    // Both clocks start once the session is built and are read after commit(), so set-up stays out
    // of the speed figures while closing the file counts.
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = std::clock();

    for (juce::int64 position = 0; position < totalLength;)
    {
        if (cancelled.load())
            return failure (ExitStatus::interrupted, "interrupted; " + job.output.getFullPathName() + " was not written");

        const int count = (int) juce::jmin ((juce::int64) chunkSize, totalLength - position);
        // Zero once the input is used up. With 40000 input samples, a tail of 48000 and chunks of
        // 32768, count runs 32768, 32768, 22464 and fromInput 32768, 7232, 0.
        const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, inputLength - position);
        if (fromInput > 0 && ! reader->read (buffer.getArrayOfWritePointers(), inputChannels, position, fromInput))
            return failure (ExitStatus::failed, "reading " + job.input.getFullPathName() + " failed");
        for (int ch = 0; ch < inputChannels; ++ch)
        {
            const float* samples = buffer.getReadPointer (ch);
            for (int i = 0; i < fromInput; ++i)
            {
                if (std::isfinite (samples[i]))
                    continue;
                // The channels are searched one after the other, so a later channel can hold the
                // earlier frame: if channel 0 has its first at 900 and channel 1 at 300, 300 must
                // win. On a tie the lower channel stays. The count goes up in the first operand,
                // which is evaluated for each such sample.
                if (outcome.nonFiniteSamples++ == 0 || position + i < outcome.firstNonFiniteFrame)
                {
                    outcome.firstNonFiniteFrame = position + i;
                    outcome.firstNonFiniteChannel = ch;
                }
            }
            // The buffer still holds the processed sound of the chunk before. Without this, the
            // part past the end of the input would send that sound through the processor again
            // instead of silence.
            buffer.clear (ch, fromInput, count - fromInput);
        }

        session.process (buffer, count);

        if (! output.write (buffer, count))
            return failure (ExitStatus::failed, output.getError());

        position += count;
        progress.update ((double) position / reader->sampleRate);
    }

    // A render counts as done only when this succeeds; a failure here is reported like a failed
    // write, although all samples have been processed.
    if (! output.commit())
        return failure (ExitStatus::failed, output.getError());

    progress.finish();
    outcome.samplesWritten = totalLength;
    outcome.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    outcome.cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return outcome;
}
} // namespace quillaro
