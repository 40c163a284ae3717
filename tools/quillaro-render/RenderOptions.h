#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace quillaro
{
// Exit statuses of quillaro-render, listed in --help.
namespace ExitStatus
{
inline constexpr int ok = 0;
inline constexpr int failed = 1; // a file could not be read, written or understood; in a batch, any file
inline constexpr int usage = 2;  // the command line itself is wrong
inline constexpr int interrupted = 130;
} // namespace ExitStatus

// One setting from the command line. Settings are applied in the order given,
// so an option after --state overrides the value the state brought.
struct SettingStep
{
    enum class Kind
    {
        parameter,
        stateFile,
        presetFile
    };

    Kind kind = Kind::parameter;
    juce::String parameterId; // for a parameter
    juce::String text;        // the value as typed, or the state or preset file's path
    juce::String optionName;  // as typed, so messages point at what the user wrote
};

// --ramp ID=V0:V1:T0:T1: the parameter goes linearly from V0 at T0 seconds to V1 at T1.
// The values are checked against the parameter's range later, as fixed settings are.
struct RampOption
{
    juce::String parameterId;
    juce::String from, to; // as typed
    double startSeconds = 0, endSeconds = 0;
};

struct RenderOptions
{
    std::vector<SettingStep> settings;
    std::vector<RampOption> ramps;
    juce::String automationFile; // --automation: rows of seconds, parameter ID and value
    int blockSize = 512;
    std::optional<double> tailSeconds; // unset: long enough for the longest path
    int bitsPerSample = 0;             // 0: the output format's default
    bool monoToStereo = false;
    bool exactMath = false; // every library call through the C library, as the reference
    bool quiet = false;
    bool help = false;
    bool version = false;
    int jobs = 0; // batch: files rendered at once; 0: one per core
    bool estimate = false;  // --estimate: hear each INPUT's recording distance, render nothing
    bool json = false;      // --estimate prints one JSON object per file, --spaces one per space
    bool spaces = false;    // --spaces: list the spaces, render nothing
    bool baseAuto = false;  // --base auto: Base Distance is what each INPUT is heard at
    juce::StringArray estimateInputs;
    juce::String demoDirectory;
    juce::String plotFile;
    juce::String savePresetFile;
    juce::String inputFile;
    juce::String outputFile;
    juce::String outputDirectory; // batch: every input is rendered into this folder
    juce::StringArray batchInputs;

    bool rendersFile() const { return inputFile.isNotEmpty(); }
    bool rendersBatch() const { return outputDirectory.isNotEmpty(); }
    bool movesParameters() const { return ! ramps.empty() || automationFile.isNotEmpty(); }
};
} // namespace quillaro
