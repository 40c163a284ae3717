/*
 * Turns the command line into a set of options, or into one error message, without opening any
 * file. The raw arguments first become checked UTF-8 strings; one pass over them then sorts
 * options from file names, and a last stage decides which kind of command was meant and refuses
 * combinations that make no sense. The parameter table drives the parameter flags, the accepted
 * IDs and the parameter part of the help text, so these follow the table by themselves. Settings
 * are collected in the order given, because a later one overrides an earlier one. Parameter values
 * stay text here; their ranges are not checked in this code.
 */
#include "OptionParser.h"

#include "processor/ParameterIds.h"
#include "processor/ParameterTable.h"
#include "processor/StrictUtf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quillaro
{
namespace
{
// The result points into the parameter table, so nobody has to free it. Null means that the flag
// belongs to no parameter, which takesValue and parse both use to tell these flags from the other
// options.
const char* findFriendlyFlag (const juce::String& flag)
{
    for (const auto& p : parameterTable)
        if (flag == p.option)
            return p.id;
    return nullptr;
}

// The match is exact, including upper and lower case.
bool isParameterId (const juce::String& id)
{
    for (const auto& p : parameterTable)
        if (id == p.id)
            return true;
    return false;
}

// For the error messages about an unknown ID, so that the user sees what could have been typed.
juce::String knownIds()
{
    juce::StringArray ids;
    for (const auto& p : parameterTable)
        ids.add (p.id);
    return ids.joinIntoString (", ");
}

// Whole numbers are shown without decimals and others with two: 20 gives "20", 0.5 gives "0.50".
juce::String number (float value) { return juce::String (value, value == std::floor (value) ? 0 : 2); }

// One line per parameter, from the parameter table, and --set with every ID.
juce::String parameterHelp()
{
    juce::String help ("Parameters:\n");
    for (const auto& p : parameterTable)
    {
        // A long option stands on a line of its own, its description below.
        auto line = "  " + juce::String (p.option) + " " + p.optionValue;
        // Descriptions start after 23 characters, the same column as in the fixed text of usage. A
        // left part of 22 characters still fits, with one space behind it; at 23 there would be no
        // gap, so the description moves to the next line, indented by 23 spaces.
        line = line.length() < 23 ? line.paddedRight (' ', 23) : line + "\n" + juce::String().paddedRight (' ', 23);
        line << p.optionHelp;
        // The default is shown as the user would type it. For a parameter with choices the default
        // value is an index into their names, so it is cast to int and looked up instead of being
        // printed as a number.
        if (p.isSwitch)
            line << " (default " << (p.defaultValue > 0.5f ? "on" : "off") << ")";
        else if (p.choices != nullptr)
            line << " (default " << juce::String (p.choices[(int) p.defaultValue]).toLowerCase() << ")";
        else
            line << ", " << number (p.minimum) << " to " << number (p.maximum) << " (default " << number (p.defaultValue) << ")";
        help << line << "\n";
    }

    auto line = juce::String ("  --set ID=VALUE       set a parameter by its ID:");
    for (const auto& p : parameterTable)
    {
        // Comparing addresses finds the last entry of the table, which gets no comma. This works
        // because p is a reference to the table's own element, not a copy.
        const juce::String word = juce::String (" ") + p.id + (&p == &parameterTable[numParameters - 1] ? "" : ",");
        // Lines are wrapped at 79 characters. A continuation line starts with 22 spaces, and the
        // space in front of each word brings the ID to the same column as the descriptions above.
        if (line.length() + word.length() > 79)
        {
            help << line << "\n";
            line = juce::String().paddedRight (' ', 22);
        }
        line << word;
    }
    // The loop writes a line out when the next word does not fit, so the last line is still
    // pending here.
    return help << line << "\n";
}

// Every option outside the parameter table that takes a value has to be listed here and also have
// a branch in parse. With the branch alone it is refused as unknown; with the entry alone it is
// accepted and its value dropped without a message, as the chain of branches has no final else.
constexpr const char* valueOptions[] { "--set",  "--state", "--preset", "--save-preset", "--block", "--tail", "--bits",
                                       "--demo", "--plot",  "-o",       "--output-dir",  "--jobs",  "--ramp", "--automation" };

// ID=V0:V1:T0:T1, or what is wrong with it.
juce::String parseRamp (const juce::String& value, RampOption& ramp)
{
    // Built in advance because two checks return it: no equals sign, and a wrong number of parts.
    const auto shape = "--ramp expects ID=V0:V1:T0:T1, got '" + value + "'";
    if (! value.containsChar ('='))
        return shape;
    ramp.parameterId = value.upToFirstOccurrenceOf ("=", false, false);
    if (! isParameterId (ramp.parameterId))
        return "unknown parameter ID '" + ramp.parameterId + "' (known: " + knownIds() + ")";

    // For distanceOffset=20:1:0:3 the parts are "20", "1", "0" and "3". An empty part still
    // counts, so "20::0:3" passes this check with an empty end value.
    const auto parts = juce::StringArray::fromTokens (value.fromFirstOccurrenceOf ("=", false, false), ":", "");
    if (parts.size() != 4)
        return shape;
    // The two values stay text, since checking them against the parameter's range is the work of
    // Automation::resolve. The times are the same for every parameter and are checked here.
    ramp.from = parts[0];
    ramp.to = parts[1];

    const auto start = OptionParser::parseNumber (parts[2]);
    const auto end = OptionParser::parseNumber (parts[3]);
    // The tests for a missing number must come first: the comparisons read the optionals, which is
    // not allowed while they are empty.
    if (! start || ! end || *start < 0 || *end < 0)
        return "--ramp " + ramp.parameterId + " expects times in seconds from 0, got '" + parts[2] + "' and '" + parts[3] + "'";
    // Equal times are let through: 5:10:3:3 is a jump at 3 seconds.
    if (*end < *start)
        return "--ramp " + ramp.parameterId + " ends at " + parts[3] + " s, before it starts at " + parts[2] + " s";
    ramp.startSeconds = *start;
    ramp.endSeconds = *end;
    return {};
}

// "--base auto": the distance the estimator hears in the input, not a number.
bool isHeardBase (const juce::String& id, const juce::String& value)
{
    // Spaces around the word are ignored but case is not: "Auto" is passed on as an ordinary
    // value.
    return id == ParameterIds::initialDistance && value.trim() == "auto";
}

// Asked before a value is looked for, so that a mistyped option at the end of the line is called
// unknown instead of being told that it needs a value.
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

// Stops at the first argument that is not strict UTF-8 and names it by its position, counted from
// 1 within the given array. The arguments before it are already in the result then, so error has
// to be looked at first.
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

// Accepts a number only if it makes up the whole text apart from spaces around it. Empty text,
// "3s", "1e999", "inf" and "nan" all give no value, so callers need to check nothing but their own
// range.
std::optional<double> OptionParser::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look wrong.
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    // The end pointer catches trailing text: for "3s" it stops at the "s". ERANGE catches numbers
    // too large for a double, and isfinite catches "inf" and "nan", which strtod reads without
    // complaint.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Returns at the first error, with whatever options were gathered up to then, so the result is
// meaningful only when error is empty. The order of the checks after the loop matters, as each
// kind of command returns before the rules of the next are applied.
OptionParser::Result OptionParser::parse (const juce::StringArray& arguments)
{
    Result result;
    auto& options = result.options;
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" counts as a file name, and so does everything after "--", which lets a name
        // begin with a dash.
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
        // Options without a value are matched whole, before any split at an equals sign. So
        // "--json=1" matches none of them and ends as unknown option '--json'.
        if (argument == "--help" || argument == "-h")
        {
            options.help = true;
            continue;
        }
        if (argument == "--version")
        {
            options.version = true;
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
        if (argument == "--exact-math")
        {
            options.exactMath = true;
            continue;
        }
        if (argument == "--estimate")
        {
            options.estimate = true;
            continue;
        }
        if (argument == "--json")
        {
            options.json = true;
            continue;
        }
        if (argument == "--spaces")
        {
            options.spaces = true;
            continue;
        }

        // Both "--name value" and "--name=value".
        auto name = argument;
        juce::String value;
        // Only the long form can carry its value: "-o=out" is not split and is refused as unknown.
        // The split is at the first equals sign, so "--set=distanceOffset=3" gives the name
        // "--set" and the value "distanceOffset=3".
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
            // The next argument is taken as it stands, even if it starts with a dash, so negative
            // values get through. Moving i along keeps the value from being read again as an
            // option or file name.
            value = arguments[++i];
        }

        // "auto" has no number to store yet, so it becomes a flag instead of a setting. Nothing in
        // this function clears the flag: with "--base auto --base 3" the 3 is stored as a setting
        // and the flag stays on.
        if (const auto* id = findFriendlyFlag (name); id != nullptr && isHeardBase (id, value))
        {
            options.baseAuto = true;
        }
        else if (id != nullptr)
        {
            options.settings.push_back ({ SettingStep::Kind::parameter, id, value, name });
        }
        else if (name == "--set")
        {
            const auto parameterId = value.upToFirstOccurrenceOf ("=", false, false);
            // This has to come before the ID is checked. Without an equals sign the whole value is
            // taken for the ID, so a bare "--set distanceOffset" would pass as a known parameter
            // with an empty value.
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
            if (isHeardBase (parameterId, value.fromFirstOccurrenceOf ("=", false, false)))
            {
                options.baseAuto = true;
                continue;
            }
            options.settings.push_back ({ SettingStep::Kind::parameter, parameterId,
                                          value.fromFirstOccurrenceOf ("=", false, false), "--set " + parameterId });
        }
        else if (name == "--ramp")
        {
            RampOption ramp;
            if (const auto error = parseRamp (value, ramp); error.isNotEmpty())
            {
                result.error = error;
                return result;
            }
            // Several ramps, also of one parameter, are kept in the order given; joining them is
            // not done here.
            options.ramps.push_back (ramp);
        }
        else if (name == "--automation")
        {
            // An empty value is refused just below, so a name that is not empty shows that the
            // option has been seen before.
            if (options.automationFile.isNotEmpty())
            {
                result.error = "--automation is given twice; one file holds every moving parameter";
                return result;
            }
            if (value.isEmpty())
            {
                result.error = "--automation expects a file";
                return result;
            }
            options.automationFile = value;
        }
        else if (name == "--state")
        {
            // State and preset files go into the same list as single parameters. That keeps their
            // order relative to each other: in "--state FILE --set ID=VALUE" the file comes first
            // and the setting after it.
            options.settings.push_back ({ SettingStep::Kind::stateFile, {}, value, name });
        }
        else if (name == "--preset")
        {
            options.settings.push_back ({ SettingStep::Kind::presetFile, {}, value, name });
        }
        else if (name == "--save-preset")
        {
            if (! value.endsWithIgnoreCase (".vstpreset"))
            {
                result.error = "--save-preset expects a .vstpreset file, got '" + value + "'";
                return result;
            }
            options.savePresetFile = value;
        }
        else if (name == "-o" || name == "--output-dir")
        {
            if (value.isEmpty())
            {
                result.error = name + " expects a folder";
                return result;
            }
            options.outputDirectory = value;
        }
        else if (name == "--jobs" || name == "--block")
        {
            const bool jobs = name == "--jobs";
            const int highest = jobs ? 256 : 65536;
            const auto number = parseNumber (value);
            // A fraction is recognised by its floor being smaller: 2.5 has the floor 2. "512.0"
            // and "1e2" pass, as they are whole. The upper limit also ensures that the cast to int
            // below cannot overflow.
            if (! number || std::floor (*number) < *number || *number < 1 || *number > highest)
            {
                result.error = name + " expects a whole number" + (jobs ? "" : " of samples") + " from 1 to "
                    + juce::String (highest) + ", got '" + value + "'";
                return result;
            }
            (jobs ? options.jobs : options.blockSize) = (int) *number;
        }
        else if (name == "--tail")
        {
            // Both ends are included, so 0 is a valid tail.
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
            // Compared as text, so "16.0" or " 16" is refused and the conversion below can give
            // only 16, 24 or 32. Whether the output format can take that width is not decided
            // here.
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

    // Asking for help or the version skips all checks on how options go together, so "--help
    // --json" is fine. An error met inside the loop has already returned, even if --help came
    // before it.
    if (options.help || options.version)
        return result;

    // An empty INPUT or OUTPUT would read as no file at all, and the command would end
    // having done nothing, as if it had succeeded.
    if (positional.contains (juce::String()))
    {
        result.error = "an empty argument is not a file name";
        return result;
    }
    if (options.movesParameters() && options.demoDirectory.isNotEmpty())
    {
        result.error = "--ramp and --automation move parameters in a render of files; they do not go with --demo";
        return result;
    }
    if (options.json && ! options.estimate && ! options.spaces)
    {
        result.error = "--json goes with --estimate or --spaces";
        return result;
    }
    // Tested before --estimate, so giving both is reported from here. Parameter settings and
    // options such as --jobs or --tail are not among those refused.
    if (options.spaces)
    {
        if (options.estimate || ! positional.isEmpty() || options.rendersBatch() || options.demoDirectory.isNotEmpty()
            || options.plotFile.isNotEmpty() || options.savePresetFile.isNotEmpty() || options.baseAuto
            || options.movesParameters())
            result.error = "--spaces only lists the spaces; it takes no files and does not go with --estimate, -o, --demo, "
                           "--plot, --save-preset, --base auto, --ramp or --automation";
        return result;
    }
    if (options.estimate)
    {
        if (options.rendersBatch() || options.demoDirectory.isNotEmpty() || options.plotFile.isNotEmpty()
            || options.savePresetFile.isNotEmpty() || options.baseAuto || options.movesParameters())
            result.error = "--estimate only listens to files; it does not go with -o, --demo, --plot, --save-preset, --base auto, "
                           "--ramp or --automation";
        else if (positional.isEmpty())
            result.error = "--estimate expects at least one INPUT file";
        // The names are stored even when an error was just set.
        options.estimateInputs = positional;
        return result;
    }

    // With an output folder every name is an INPUT, so one is enough and there is no upper limit.
    // --base auto, moving parameters, --plot and --save-preset may all accompany a batch, which is
    // why this returns before the stricter rules below.
    if (options.rendersBatch())
    {
        if (options.demoDirectory.isNotEmpty())
            result.error = "-o renders files; it does not go with --demo";
        else if (positional.isEmpty())
            result.error = "-o " + options.outputDirectory + " expects at least one INPUT file";
        options.batchInputs = positional;
        return result;
    }
    if (options.baseAuto && options.demoDirectory.isNotEmpty())
    {
        result.error = "--base auto hears the INPUT; --demo has none";
        return result;
    }
    if (options.demoDirectory.isNotEmpty())
    {
        if (! positional.isEmpty())
            result.error = "--demo takes no INPUT or OUTPUT, got '" + positional.joinIntoString (" ") + "'";
        return result;
    }
    // Plotting or saving a preset is a complete command without any files. When names are given as
    // well, this is passed over and the rule of two names below applies, so one command can render
    // and plot. Moving parameters and --base auto need an input to work on, hence the errors.
    if (positional.isEmpty() && (options.plotFile.isNotEmpty() || options.savePresetFile.isNotEmpty()))
    {
        if (options.movesParameters())
            result.error = "--ramp and --automation move parameters in a render; give INPUT and OUTPUT files";
        else if (options.baseAuto)
            result.error = "--base auto hears the INPUT; give INPUT and OUTPUT files";
        return result;
    }
    // The names are repeated in the message, so that one split by the shell at a space can be
    // spotted: three arguments give "got 3 names: " and the list.
    if (positional.size() != 2)
    {
        result.error = positional.isEmpty() ? juce::String ("expected INPUT and OUTPUT files")
                                            : "expected INPUT and OUTPUT files, got " + juce::String (positional.size()) + " name"
                + (positional.size() == 1 ? "" : "s") + ": " + positional.joinIntoString (" ");
        return result;
    }
    // Filled in only for the render of a single file; the other kinds of command have returned by
    // now and leave both empty.
    options.inputFile = positional[0];
    options.outputFile = positional[1];
    return result;
}

juce::String OptionParser::usage()
{
    // The generated parameter list goes between two fixed texts. It ends with a line break, so the
    // second text starts straight away with the --state row. The defaults and limits named in the
    // fixed texts do not come from the code and have to be changed by hand along with it.
    return R"(Usage: quillaro-render [options] INPUT OUTPUT
       quillaro-render [options] -o DIR INPUT...
       quillaro-render [options] --save-preset FILE.vstpreset
       quillaro-render [options] --demo DIR
       quillaro-render [options] --plot FILE.png
       quillaro-render --estimate [--json] INPUT...
       quillaro-render --spaces [--json]

Renders INPUT (WAV, AIFF or FLAC, mono or stereo) through Quillaro into OUTPUT
(.wav or .flac) at the input's sample rate.

)" + parameterHelp()
        + R"(  --state FILE         load a saved plug-in state; options after it override it
  --preset FILE        load a VST3 preset (.vstpreset), as DAWs save it; options
                       after it override it
  --save-preset FILE   write the settings as a VST3 preset (.vstpreset); with no
                       INPUT, nothing is rendered
  --base auto          set Base Distance to the distance each INPUT is heard to
                       have been recorded at (see --estimate), whatever else sets it
Moves over time (values reach the plug-in at each block start, as from a host):
  --ramp ID=V0:V1:T0:T1
                       move parameter ID linearly from V0 at T0 seconds to V1
                       at T1, held before and after; repeatable, and ramps of
                       one ID join: --ramp distanceOffset=20:1:0:3
                       --ramp distanceOffset=1:20:3:6 goes 20 -> 1 -> 20 m
  --automation FILE.tsv
                       move parameters as the file's rows say: seconds, ID and
                       value, separated by tabs, linear between the rows of a
                       parameter and held before the first and after the last;
                       empty lines and lines starting with # are skipped
Rendering:
  --block N            block size in samples (default 512)
  --tail SECONDS       silence appended for the delay, the reflections and the
                       space's ring-out (default 1 and as long as the space rings
                       on; 0 keeps the input's length)
  --mono-to-stereo     render a mono input to a stereo output
  --exact-math         evaluate every function with the C library, one value at
                       a time: the slower reference that the fast vector math
                       keeps to within 1e-4 of the peak
  --bits 16|24|32      WAV: 32 = float (default); FLAC: 16 or 24 (default 24)
Many files:
  -o, --output-dir DIR render every INPUT into DIR under its own name (.wav and
                       .flac keep their format, .aif/.aiff become .wav), one file
                       per core; a file that fails is named and the others go on
  --jobs N             render N files at once (default: one per core)
Other:
  -q, --quiet          print nothing but errors
  -h, --help           show this text
  --version            print the version
Spaces:
  --spaces             list the spaces --space takes, with their volume,
                       reverberation time per octave band, critical distance
                       and reach: how far in front of the listener a room holds
                       a source; moved farther, it stands at the far wall, and
                       only its level and its room follow the distance
  --json               with --spaces: one JSON object per space and line
Listening:
  --estimate INPUT...  say how far from the microphone each file was recorded,
                       with a range, or why that cannot be told; renders nothing.
                       The first minute of each file is heard.
  --json               with --estimate: one JSON object per file and line
Extras:
  --demo DIR           synthesize a dry test source and write it, moved from
                       1 m to 12 m, and a reverberant copy moved from 8 m to 1 m
  --plot FILE.png      draw what the settings do to an impulse

Exit status:
  0    everything was written (--estimate: every file was heard)
  1    a file could not be read, written or understood (in a batch: any file)
  2    the command line is wrong; nothing was read or written
  130  interrupted; no partly written file is left
)";
}
} // namespace quillaro
