#pragma once

#include "Automation.h"
#include "ParameterSettings.h"
#include "RenderProgress.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <optional>

namespace quillaro
{
// Streams an audio file through a ProcessorSession into an OutputFile, block by
// block, so that memory stays flat however long the file is.
class FileRenderer
{
public:
    // The processor's ring holds one second, so no delayed read (arrival delay,
    // reflections) reaches further back: one second of silence lets every path
    // ring out. A space's field rings on for longer; see tailSecondsFor.
    static constexpr double defaultTailSeconds = 1.0;

    // The silence appended after an input of inputSeconds: the given tail, or else the
    // default and, after it, as long as the processor says its space rings on with the
    // settings held when the input ends, as a host asks it.
    static double tailSecondsFor (const ParameterSettings& settings, const Automation& automation,
                                  std::optional<double> givenSeconds, double inputSeconds);

    struct Job
    {
        juce::File input, output;
        ParameterSettings settings;
        Automation automation; // parameters that move, from the start of the file
        int blockSize = 512;
        std::optional<double> tailSeconds;
        bool monoToStereo = false;
        bool exactMath = false;
        int bitsPerSample = 0;
        bool hearBase = false; // Base Distance from what the estimator hears in the input
    };

    struct Outcome
    {
        int exitStatus = ExitStatus::ok;
        juce::String error;
        double sampleRate = 0;
        int inputChannels = 0, outputChannels = 0;
        juce::int64 samplesWritten = 0;
        double wallSeconds = 0;
        double cpuSeconds = 0; // comparable with a benchmark on a busy machine, where wall time is not
        // Input samples that were NaN or infinite; the processor renders them as silence.
        juce::int64 nonFiniteSamples = 0;
        juce::int64 firstNonFiniteFrame = -1;
        int firstNonFiniteChannel = -1;
        // With hearBase: the Base Distance rendered with, and the estimate it came from.
        std::optional<float> heardBaseMetres;
        juce::String heardBaseText;

        double audioSeconds() const { return sampleRate > 0 ? (double) samplesWritten / sampleRate : 0.0; }
        double realTimeFactor() const { return wallSeconds > 0 ? audioSeconds() / wallSeconds : 0.0; }
        double cpuRealTimeFactor() const { return cpuSeconds > 0 ? audioSeconds() / cpuSeconds : 0.0; }
    };

    // Registers the formats the tool reads: WAV, AIFF and FLAC.
    static void registerInputFormats (juce::AudioFormatManager& manager);

    // Said even with -q, as the output is not what the input file holds: how many
    // input samples were NaN or infinite, and where the first was. Empty when none were.
    static juce::String describeNonFiniteInput (const juce::File& input, const Outcome& outcome);

    // "voice.wav: Base Distance 3.2 m, heard (2.4 to 4.3 m)"; empty without hearBase.
    static juce::String describeHeardBase (const juce::File& input, const Outcome& outcome);

    // Leaves no output file unless it returns ExitStatus::ok.
    static Outcome render (const Job& job, RenderProgress& progress, const std::atomic<bool>& cancelled);
};
} // namespace quillaro
