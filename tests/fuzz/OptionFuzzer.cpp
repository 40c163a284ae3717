// Parses any bytes as the renderer's command line: arguments split at NUL bytes and
// decoded as the tool decodes its own. What the parser accepts must hold up: the numbers
// in their documented ranges, only known parameter IDs, and parameter values that the
// settings then resolve into range.
#include "FuzzSupport.h"

#include "OptionParser.h"
#include "ParameterSettings.h"
#include "processor/QuillaroAudioProcessor.h"

#include <cmath>
#include <string>
#include <vector>

using namespace quillaro;

namespace
{
void checkResolvedSettings (const RenderOptions& options)
{
    // State files are left out: a fuzzed name could point anywhere on this machine.
    std::vector<SettingStep> parameterSteps;
    for (const auto& step : options.settings)
        if (step.kind == SettingStep::Kind::parameter)
            parameterSteps.push_back (step);

    const auto resolved = ParameterSettings::resolve (parameterSteps);
    if (! resolved.ok())
        return;

    static auto* reference = new QuillaroAudioProcessor(); // lives as long as the framework
    for (auto* parameter : reference->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        fuzz_support::require (ranged != nullptr, "a parameter without a range");
        const auto& range = ranged->getNormalisableRange();
        const float value = resolved.settings.get (ranged->getParameterID());
        fuzz_support::require (value >= range.start && value <= range.end, "a resolved setting lies outside its range");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Arguments as the process receives them: NUL-terminated bytes, decoded as the tool does.
    std::vector<std::string> storage;
    const auto* text = reinterpret_cast<const char*> (data);
    for (size_t start = 0; start <= size && storage.size() < 64;)
    {
        size_t end = start;
        while (end < size && text[end] != '\0')
            ++end;
        storage.emplace_back (text + start, end - start);
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const auto& argument : storage)
        argv.push_back (argument.c_str());

    const auto decoded = OptionParser::decodeArguments ((int) argv.size(), argv.data());
    if (decoded.error.isNotEmpty())
        return 0;
    const auto& arguments = decoded.arguments;

    for (const auto& argument : arguments)
        if (const auto number = OptionParser::parseNumber (argument))
            fuzz_support::require (std::isfinite (*number), "parseNumber gave a number that is not finite");

    const auto result = OptionParser::parse (arguments);
    if (! result.ok() || result.options.help)
        return 0;

    const auto& options = result.options;
    fuzz_support::require (options.blockSize >= 1 && options.blockSize <= 65536, "a block size outside 1..65536");
    fuzz_support::require (! options.tailSeconds || (*options.tailSeconds >= 0.0 && *options.tailSeconds <= 3600.0),
                           "a tail outside 0..3600 s");
    fuzz_support::require (options.bitsPerSample == 0 || options.bitsPerSample == 16 || options.bitsPerSample == 24
                               || options.bitsPerSample == 32,
                           "a sample format other than 16, 24 or 32 bits");
    fuzz_support::require (options.demoDirectory.isEmpty() || ! options.rendersFile(), "--demo with files to render");
    if (! options.version)
    {
        fuzz_support::require (! options.json || options.estimate || options.spaces, "--json without --estimate or --spaces");
        fuzz_support::require (! options.spaces
                                   || (! options.estimate && ! options.rendersFile() && ! options.rendersBatch()
                                       && options.demoDirectory.isEmpty() && options.plotFile.isEmpty()
                                       && options.savePresetFile.isEmpty() && ! options.baseAuto),
                               "--spaces that does anything but list the spaces");
        fuzz_support::require (! options.estimate
                                   || (! options.estimateInputs.isEmpty() && ! options.rendersFile() && ! options.rendersBatch()),
                               "--estimate that renders, or hears no file");
        fuzz_support::require (! options.baseAuto || options.rendersFile() || options.rendersBatch(),
                               "--base auto with no INPUT to hear");
    }

    checkResolvedSettings (options);
    return 0;
}
