#include "OptionParser.h"

#include "processor/ParameterIds.h"
#include "processor/StrictUtf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
struct FriendlyFlag
{
    const char* flag;
    const char* parameterId;
};

constexpr FriendlyFlag friendlyFlags[] {
    { "--move", ParameterIds::distanceOffset },
    { "--base", ParameterIds::initialDistance },
    { "--focus", ParameterIds::focus },
    { "--air", ParameterIds::air },
    { "--room", ParameterIds::room },
    { "--detail", ParameterIds::detail },
    { "--character", ParameterIds::roomCharacter },
    { "--dereverb", ParameterIds::deReverb },
    { "--transient", ParameterIds::transientBlur },
    { "--density", ParameterIds::density },
    { "--auto-gain", ParameterIds::autoGain },
    { "--output-db", ParameterIds::output },
};

constexpr const char* parameterIds[] {
    ParameterIds::distanceOffset, ParameterIds::initialDistance, ParameterIds::focus, ParameterIds::air,
    ParameterIds::room, ParameterIds::detail, ParameterIds::roomCharacter, ParameterIds::deReverb,
    ParameterIds::transientBlur, ParameterIds::density, ParameterIds::autoGain, ParameterIds::output,
};

const char* findFriendlyFlag (const juce::String& flag)
{
    for (const auto& f : friendlyFlags)
        if (flag == f.flag)
            return f.parameterId;
    return nullptr;
}

bool isParameterId (const juce::String& id)
{
    for (const auto* known : parameterIds)
        if (id == known)
            return true;
    return false;
}

juce::String knownIds()
{
    juce::StringArray ids;
    for (const auto* id : parameterIds)
        ids.add (id);
    return ids.joinIntoString (", ");
}

constexpr const char* valueOptions[] { "--set", "--state", "--block", "--tail", "--bits", "--demo", "--plot" };

bool takesValue (const juce::String& name)
{
    if (findFriendlyFlag (name) != nullptr)
        return true;
    for (const auto* option : valueOptions)
        if (name == option)
            return true;
    return false;
}
} // namespace

OptionParser::DecodedArguments OptionParser::decodeArguments (int count, const char* const* arguments)
{
    DecodedArguments decoded;
    for (int i = 0; i < count; ++i)
    {
        const auto length = (int) std::strlen (arguments[i]);
        if (! isStrictUtf8 (arguments[i], (size_t) length))
        {
            decoded.error = "argument " + juce::String (i + 1) + " is not valid UTF-8 text";
            return decoded;
        }
        decoded.arguments.add (juce::String::fromUTF8 (arguments[i], length));
    }
    return decoded;
}

std::optional<double> OptionParser::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

OptionParser::Result OptionParser::parse (const juce::StringArray& arguments)
{
    Result result;
    auto& options = result.options;
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
            continue;
        }
        if (argument == "-q" || argument == "--quiet")
        {
            options.quiet = true;
            continue;
        }
        if (argument == "--mono-to-stereo")
        {
            options.monoToStereo = true;
            continue;
        }

        // Both "--name value" and "--name=value".
        auto name = argument;
        juce::String value;
        const bool inlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        if (inlineValue)
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        }

        if (! takesValue (name))
        {
            result.error = "unknown option '" + name + "'";
            return result;
        }
        if (! inlineValue)
        {
            if (i + 1 >= arguments.size())
            {
                result.error = name + " needs a value";
                return result;
            }
            value = arguments[++i];
        }

        if (const auto* id = findFriendlyFlag (name))
        {
            options.settings.push_back ({ SettingStep::Kind::parameter, id, value, name });
        }
        else if (name == "--set")
        {
            const auto parameterId = value.upToFirstOccurrenceOf ("=", false, false);
            if (! value.containsChar ('='))
            {
                result.error = "--set expects ID=VALUE, got '" + value + "'";
                return result;
            }
            if (! isParameterId (parameterId))
            {
                result.error = "unknown parameter ID '" + parameterId + "' (known: " + knownIds() + ")";
                return result;
            }
            options.settings.push_back ({ SettingStep::Kind::parameter, parameterId,
                                          value.fromFirstOccurrenceOf ("=", false, false), "--set " + parameterId });
        }
        else if (name == "--state")
        {
            options.settings.push_back ({ SettingStep::Kind::stateFile, {}, value, name });
        }
        else if (name == "--block")
        {
            const auto number = parseNumber (value);
            if (! number || std::floor (*number) < *number || *number < 1 || *number > 65536)
            {
                result.error = "--block expects a whole number of samples from 1 to 65536, got '" + value + "'";
                return result;
            }
            options.blockSize = (int) *number;
        }
        else if (name == "--tail")
        {
            const auto number = parseNumber (value);
            if (! number || *number < 0 || *number > 3600)
            {
                result.error = "--tail expects seconds from 0 to 3600, got '" + value + "'";
                return result;
            }
            options.tailSeconds = *number;
        }
        else if (name == "--bits")
        {
            if (value != "16" && value != "24" && value != "32")
            {
                result.error = "--bits expects 16, 24 or 32, got '" + value + "'";
                return result;
            }
            options.bitsPerSample = value.getIntValue();
        }
        else if (name == "--demo")
        {
            options.demoDirectory = value;
        }
        else if (name == "--plot")
        {
            options.plotFile = value;
        }
    }

    if (options.help)
        return result;

    if (options.demoDirectory.isNotEmpty())
    {
        if (! positional.isEmpty())
            result.error = "--demo takes no INPUT or OUTPUT, got '" + positional.joinIntoString (" ") + "'";
        return result;
    }
    if (positional.isEmpty() && options.plotFile.isNotEmpty())
        return result;
    if (positional.size() != 2)
    {
        result.error = positional.isEmpty() ? juce::String ("expected INPUT and OUTPUT files")
                                            : "expected INPUT and OUTPUT files, got " + juce::String (positional.size())
                                                  + " name" + (positional.size() == 1 ? "" : "s") + ": "
                                                  + positional.joinIntoString (" ");
        return result;
    }
    options.inputFile = positional[0];
    options.outputFile = positional[1];
    return result;
}

juce::String OptionParser::usage()
{
    return R"(Usage: quillaro-render [options] INPUT OUTPUT
       quillaro-render [options] --demo DIR
       quillaro-render [options] --plot FILE.png

Renders INPUT (WAV, AIFF or FLAC, mono or stereo) through Quillaro into OUTPUT
(.wav or .flac) at the input's sample rate.

Placement (metres, 0 to 20):
  --base M             distance the source was recorded at (default 1)
  --move M             distance it should be heard at (default 1)
Shaping:
  --focus, --air, --room, --detail, --transient, --density   -1 to 1 (default 0)
  --character V        room character, -5 to 10 (default 0)
  --dereverb V         reverb-tail suppression, 0 to 1 (default 0)
  --auto-gain on|off   automatic level compensation (default on)
  --output-db DB       output level, -24 to 24 dB (default 0)
  --set ID=VALUE       set a parameter by its ID: distanceOffset, initialDistance,
                       focus, air, room, detail, roomCharacter, deReverb,
                       transientBlur, density, autoGain, output
  --state FILE         load a saved plug-in state; options after it override it
Rendering:
  --block N            block size in samples (default 512)
  --tail SECONDS       silence appended for the delay and the reflections
                       (default 1; 0 keeps the input's length)
  --mono-to-stereo     render a mono input to a stereo output
  --bits 16|24|32      WAV: 32 = float (default); FLAC: 16 or 24 (default 24)
  -q, --quiet          print nothing but errors
  -h, --help           show this text
Extras:
  --demo DIR           synthesize a dry test source and write it, moved from
                       1 m to 12 m, and a reverberant copy moved from 8 m to 1 m
  --plot FILE.png      draw what the settings do to an impulse
)";
}
