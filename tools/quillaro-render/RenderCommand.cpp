/*
 * Carries one command line through to an exit status: decode the bytes, parse, handle the modes
 * that render nothing, check names and formats, resolve parameter values, then produce the
 * requested outputs. Each stage returns at its first error, so later stages can rely on what
 * earlier ones established. The settings resolved once here feed the preset, batch, single file,
 * demo and plot in that order. The cancellation flag is handed on to the batch and single-file
 * renders. Results and notes go through the progress bar, which prints nothing when disabled,
 * while errors are written straight to standard error.
 */
#include "RenderCommand.h"

#include "BatchRenderer.h"
#include "DemoSource.h"
#include "DistanceReport.h"
#include "FileRenderer.h"
#include "ImpulsePlot.h"
#include "OptionParser.h"
#include "OutputFile.h"
#include "ParameterSettings.h"
#include "PresetFile.h"
#include "ProcessorSession.h"
#include "SpaceListing.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <cstdio>

namespace quillaro
{
namespace
{
// Hands the status back unchanged so that a caller can report and leave in one return statement.
// Only usage errors add the pointer to --help, since it would not help with an unreadable file.
int reportError (int status, const juce::String& message)
{
    std::fprintf (stderr, "quillaro-render: %s\n", message.toRawUTF8());
    if (status == ExitStatus::usage)
        std::fprintf (stderr, "Try 'quillaro-render --help'.\n");
    return status;
}

// An absolute path comes through as it is; a relative one is taken from the working directory. An
// empty path would give the working directory itself, so callers test optional paths for emptiness
// first.
juce::File resolvePath (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }

juce::String channelWords (int channels) { return channels == 1 ? "mono" : "stereo"; }

// Writes at the demo's sample rate, so it suits only buffers rendered at that rate.
int writeBuffer (const juce::AudioBuffer<float>& buffer, const juce::File& file, int bits, ProgressBar& progress)
{
    OutputFile output (file, DemoSource::sampleRate, buffer.getNumChannels(), bits);
    // The order matters: commit() is reached only after a complete write. On any earlier failure
    // the OutputFile is destroyed uncommitted, which removes its temporary file.
    if (! output.isOpen() || ! output.write (buffer, buffer.getNumSamples()) || ! output.commit())
        return reportError (ExitStatus::failed, output.getError());
    progress.print ("wrote " + file.getFullPathName());
    return ExitStatus::ok;
}

// Renders two opposite moves from generated material and writes them beside the dry source. The
// distances are fixed here and replace those from the command line; the other settings carry over.
int writeDemo (const RenderOptions& options, const ParameterSettings& settings, ProgressBar& progress)
{
    const auto directory = resolvePath (options.demoDirectory);
    if (! directory.isDirectory() && ! directory.createDirectory().wasOk())
        return reportError (ExitStatus::failed, "cannot create the folder " + directory.getFullPathName());

    // The tail is converted from seconds to whole samples, rounded to the nearest: 0.25 s at 48000
    // Hz would be 12000. The empty automation says that nothing moves in the demo, and one tail
    // length serves both renders.
    const int tail =
        (int) std::lround (FileRenderer::tailSecondsFor (settings, {}, options.tailSeconds, 0.0) * DemoSource::sampleRate);
    const auto dry = DemoSource::makeDry();
    // with() returns a changed copy, so the caller's settings stay as they were and the calls can
    // be chained. The values match the file name below: recorded at 1 m, moved to 12 m.
    const auto far =
        ProcessorSession::render (settings.with (ParameterIds::initialDistance, 1.0f).with (ParameterIds::distanceOffset, 12.0f),
                                  dry, 2, DemoSource::sampleRate, options.blockSize, tail);
    const auto reverberant = DemoSource::makeReverberant (dry);
    // In a space only DeReverb takes the recording's room out; the demo shows it at full
    // unless the command line sets it.
    const auto nearSettings =
        settings.get (ParameterIds::deReverb) > 0.0f ? settings : settings.with (ParameterIds::deReverb, 1.0f);
    const auto near = ProcessorSession::render (
        nearSettings.with (ParameterIds::initialDistance, 8.0f).with (ParameterIds::distanceOffset, 1.0f), reverberant, 2,
        DemoSource::sampleRate, options.blockSize, tail);

    // The demo files are .wav, where 32 bits means float. An explicit depth has already been
    // checked by run().
    const int bits = options.bitsPerSample == 0 ? 32 : options.bitsPerSample;
    // The pairs hold pointers, so no audio is copied into the list. The first failure stops the
    // loop; files committed before it stay in the folder.
    for (const auto& [buffer, name] : { std::pair { &dry, "dry.wav" }, std::pair { &far, "moved-1m-to-12m.wav" },
                                        std::pair { &near, "reverberant-moved-8m-to-1m.wav" } })
        if (const int status = writeBuffer (*buffer, directory.getChildFile (name), bits, progress); status != ExitStatus::ok)
            return status;
    return ExitStatus::ok;
}
} // namespace

// A decoding error ends the run as a usage error before the parser sees any argument.
int RenderCommand::run (int count, const char* const* arguments, const std::atomic<bool>& cancelled)
{
    const auto decoded = OptionParser::decodeArguments (count, arguments);
    if (decoded.error.isNotEmpty())
        return reportError (ExitStatus::usage, decoded.error);
    return run (decoded.arguments, cancelled);
}

int RenderCommand::run (const juce::StringArray& arguments, const std::atomic<bool>& cancelled)
{
    const auto parsed = OptionParser::parse (arguments);
    if (! parsed.ok())
        return reportError (ExitStatus::usage, parsed.error);
    const auto& options = parsed.options;
    // The modes from here to the estimate each return at once, so the first one set wins: help
    // comes before version, then the space list, then the estimate. Output options given along
    // with them have no effect.
    if (options.help)
    {
        std::fputs (OptionParser::usage().toRawUTF8(), stdout);
        return ExitStatus::ok;
    }
    if (options.version)
    {
        std::printf ("quillaro-render %s\n", JucePlugin_VersionString);
        return ExitStatus::ok;
    }

    if (options.spaces)
    {
        std::fputs ((options.json ? SpaceListing::json() : SpaceListing::table()).toRawUTF8(), stdout);
        return ExitStatus::ok;
    }
    if (options.estimate)
    {
        juce::Array<juce::File> inputs;
        for (const auto& input : options.estimateInputs)
            inputs.add (resolvePath (input));
        // The report's own status becomes the exit status.
        return DistanceReport::run (inputs, options.json);
    }

    // Every check that needs no audio comes before any audio is touched.
    if (options.plotFile.isNotEmpty() && ! resolvePath (options.plotFile).hasFileExtension ("png"))
        return reportError (ExitStatus::usage, "the plot must be a .png file: " + options.plotFile);
    if (options.rendersFile())
        if (const auto error = OutputFile::checkFormat (resolvePath (options.outputFile), options.bitsPerSample);
            error.isNotEmpty())
            return reportError (ExitStatus::usage, error);
    // Declared outside the block because it is filled in two steps: names and bit depth now, for
    // the early check, and the parameter values once they are resolved.
    BatchRenderer::Batch batch;
    if (options.rendersBatch())
    {
        for (const auto& input : options.batchInputs)
            batch.inputs.add (resolvePath (input));
        batch.outputDirectory = resolvePath (options.outputDirectory);
        batch.jobs = options.jobs;
        batch.settings.bitsPerSample = options.bitsPerSample;
        if (const auto error = BatchRenderer::checkNames (batch); error.isNotEmpty())
            return reportError (ExitStatus::usage, error);
    }
    // The made-up name only supplies the .wav extension that the check goes by; no such file is
    // opened. With 0 bits there is nothing to check, as writeDemo() then picks 32.
    if (options.demoDirectory.isNotEmpty() && options.bitsPerSample != 0)
        if (const auto error = OutputFile::checkFormat (juce::File ("/demo.wav"), options.bitsPerSample); error.isNotEmpty())
            return reportError (ExitStatus::usage, error);

    // The result carries its own exit status, because a step can fail as a bad value on the
    // command line or as a file that cannot be read.
    const auto resolved = ParameterSettings::resolve (options.settings);
    if (! resolved.ok())
        return reportError (resolved.exitStatus, resolved.error);

    const auto moves = Automation::resolve (options.ramps, options.automationFile);
    if (! moves.ok())
        return reportError (moves.exitStatus, moves.error);

    ProgressBar progress (ProgressBar::shouldShow (options.quiet));
    for (const auto& note : resolved.notes)
        progress.print ("note: " + note);

    // Saved before any rendering, so the preset remains even if a later render fails. It holds the
    // fixed values only, not the automation or a distance heard from an input.
    if (options.savePresetFile.isNotEmpty())
    {
        const auto preset = resolvePath (options.savePresetFile);
        if (const auto error = PresetFile::write (preset, resolved.settings.toProcessorState()); error.isNotEmpty())
            return reportError (ExitStatus::failed, error);
        progress.print ("wrote " + preset.getFullPathName() + " (" + resolved.settings.describe() + ")");
    }

    // The output blocks from here on are separate tests, not alternatives: each one requested runs
    // in turn, and a failure in one keeps the later ones from starting.
    if (options.rendersBatch())
    {
        batch.settings.settings = resolved.settings;
        batch.settings.automation = moves.automation;
        batch.settings.blockSize = options.blockSize;
        batch.settings.tailSeconds = options.tailSeconds;
        batch.settings.monoToStereo = options.monoToStereo;
        batch.settings.exactMath = options.exactMath;
        batch.settings.hearBase = options.baseAuto;
        // Only a status comes back from the batch, with no message to report here.
        if (const int status = BatchRenderer::run (batch, progress, cancelled); status != ExitStatus::ok)
            return status;
    }

    if (options.rendersFile())
    {
        FileRenderer::Job job;
        job.input = resolvePath (options.inputFile);
        job.output = resolvePath (options.outputFile);
        job.settings = resolved.settings;
        job.automation = moves.automation;
        job.blockSize = options.blockSize;
        job.tailSeconds = options.tailSeconds;
        job.monoToStereo = options.monoToStereo;
        job.exactMath = options.exactMath;
        job.bitsPerSample = options.bitsPerSample;
        job.hearBase = options.baseAuto;

        const auto outcome = FileRenderer::render (job, progress, cancelled);
        if (outcome.exitStatus != ExitStatus::ok)
            return reportError (outcome.exitStatus, outcome.error);
        // Written directly to standard error instead of through progress.print(), so the warning
        // still appears when the bar is disabled. The render has succeeded and the exit status is
        // unaffected.
        if (const auto warning = FileRenderer::describeNonFiniteInput (job.input, outcome); warning.isNotEmpty())
            std::fprintf (stderr, "quillaro-render: warning: %s\n", warning.toRawUTF8());

        // When the base distance was heard from the input, the summary has to show that distance
        // and not the one from the command line. This copy is for the summary alone; the demo and
        // plot below keep the resolved settings.
        const auto used = outcome.heardBaseMetres ? resolved.settings.with (ParameterIds::initialDistance, *outcome.heardBaseMetres)
                                                  : resolved.settings;
        if (const auto heard = FileRenderer::describeHeardBase (job.input, outcome); heard.isNotEmpty())
            progress.print (heard);
        // Reads like "a.wav -> b.wav: 10.0 s mono -> stereo at 48000 Hz (...)", followed by the
        // time taken and the speeds. The "moving" part is left out when there is no automation.
        progress.print (job.input.getFileName() + " -> " + job.output.getFileName() + ": "
                        + juce::String (outcome.audioSeconds(), 1) + " s " + channelWords (outcome.inputChannels) + " -> "
                        + channelWords (outcome.outputChannels) + " at " + juce::String ((int) outcome.sampleRate) + " Hz ("
                        + used.describe()
                        + (moves.automation.isEmpty() ? juce::String() : "; moving " + moves.automation.describe()) + ") in "
                        + juce::String (outcome.wallSeconds, 2) + " s, " + juce::String (outcome.realTimeFactor(), 1)
                        + "x real time (" + juce::String (outcome.cpuRealTimeFactor(), 1) + "x per CPU second)");
    }

    if (options.demoDirectory.isNotEmpty())
        if (const int status = writeDemo (options, resolved.settings, progress); status != ExitStatus::ok)
            return status;

    if (options.plotFile.isNotEmpty())
    {
        const auto plot = resolvePath (options.plotFile);
        // Measured at a fixed 48000 Hz, whatever rate a file rendered above had, and from the
        // fixed settings without automation. The same settings are described in the image.
        const auto image = ImpulsePlot::draw (ImpulsePlot::measure (resolved.settings, 48000.0), resolved.settings.describe());
        if (const auto error = ImpulsePlot::writePng (image, plot); error.isNotEmpty())
            return reportError (ExitStatus::failed, error);
        progress.print ("wrote " + plot.getFullPathName());
    }
    // Also reached when no output was requested, once all the checks have passed.
    return ExitStatus::ok;
}
} // namespace quillaro
