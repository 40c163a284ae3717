/*
 * Turns the text of --ramp options and an automation file into courses of timed points and reads a
 * value off a course at a given time. resolve makes a scratch processor just to look up parameters
 * and check values against them, takes the file's rows first and then lays the ramps on top, so
 * that a ramp for a parameter the file already moves can be refused. Both kinds meet in one map
 * keyed by parameter ID, which is copied out in the parameter table's order. The first problem
 * found ends the work with its message and exit status.
 */
#include "Automation.h"

#include "OptionParser.h"
#include "ParameterSettings.h"
#include "processor/ParameterTable.h"
#include "processor/QuillaroAudioProcessor.h"

#include <algorithm>
#include <map>

namespace quillaro
{
namespace
{
struct Source
{
    juce::String name; // "--ramp" or the file's name, for messages
    std::vector<Automation::Point> points;
};

// Falls back to the ID itself when the table has no such parameter, so a message always has
// something to show.
juce::String nameOf (const juce::String& parameterId)
{
    for (const auto& p : parameterTable)
        if (parameterId == p.id)
            return p.name;
    return parameterId;
}

// Reads the rows into courses by parameter, or says what is wrong and on which line.
juce::String readFile (const juce::String& path, QuillaroAudioProcessor& scratch, std::map<juce::String, Source>& courses)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    if (! file.existsAsFile())
        return "automation file not found: " + path;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return "cannot read the automation file " + path;
    // Checked on the raw bytes, before toString turns them into a string that the line and number
    // parsing relies on.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()))
        return "automation file " + path + " is not UTF-8 text";

    const auto lines = juce::StringArray::fromLines (bytes.toString());
    std::map<juce::String, std::vector<Automation::Point>> rows;
    for (int index = 0; index < lines.size(); ++index)
    {
        // Trailing blanks go, tabs included, so a row with an empty value such as "1.5, tab, ID,
        // tab" splits into two fields and is refused below. Leading blanks stay and count towards
        // the fields.
        const auto line = lines[index].trimEnd();
        if (line.trim().isEmpty() || line.trimStart().startsWithChar ('#'))
            continue;

        const auto where = path + " line " + juce::String (index + 1) + ": ";
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() != 3)
            return where + "expected seconds, parameter ID and value separated by tabs, got '" + line + "'";

        const auto seconds = OptionParser::parseNumber (fields[0]);
        if (! seconds || *seconds < 0)
            return where + "expected a time in seconds from 0, got '" + fields[0] + "'";

        const auto id = fields[1].trim();
        auto* parameter = scratch.parameters.getParameter (id);
        if (parameter == nullptr)
            return where + "unknown parameter ID '" + id + "'";

        // The value's text is judged by the parameter itself; the ID is passed along for the
        // wording of the error.
        const auto value = ParameterSettings::parseValue (*parameter, fields[2], id);
        if (value.error.isNotEmpty())
            return where + value.error;
        rows[id].push_back ({ *seconds, value.plain });
    }

    // Rows may come in any order; rows at one time keep the file's order, a jump.
    for (auto& [id, points] : rows)
    {
        // The sort has to be stable: rows "2 s, 0.2" and "2 s, 0.8" keep that order, so valueAt
        // heads for 0.2 before 2 s and gives 0.8 from 2 s on. An unstable sort could turn the jump
        // round.
        std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
        // The file's name is kept with the points because resolve tells by it that this course did
        // not come from a ramp.
        courses[id] = { file.getFileName(), std::move (points) };
    }
    return {};
}
} // namespace

// Needs points in time order, since it finds its place by binary search. With points (1 s, 0) and
// (3 s, 10), 1.5 s gives a share of 0.25 and so 2.5.
float Automation::Course::valueAt (double seconds) const
{
    jassert (! points.empty());
    // The last point at or before the time; a jump's later point wins at its instant.
    const auto after =
        std::upper_bound (points.begin(), points.end(), seconds, [] (double t, const Point& p) { return t < p.seconds; });
    if (after == points.begin())
        return points.front().value;
    const auto& from = *(after - 1);
    if (after == points.end())
        return from.value;
    // The divisor is above zero even at a jump: the search makes the later point lie strictly
    // after the time asked for, and the earlier one at or before it.
    const auto share = (seconds - from.seconds) / (after->seconds - from.seconds);
    return (float) (from.value + share * ((double) after->value - from.value));
}

Automation::Result Automation::resolve (const std::vector<RampOption>& ramps, const juce::String& automationFile)
{
    Result result;
    // With nothing to move, the cost of building a whole processor is saved.
    if (ramps.empty() && automationFile.isEmpty())
        return result;

    QuillaroAudioProcessor scratch;
    std::map<juce::String, Source> courses;

    if (automationFile.isNotEmpty())
    {
        if (const auto error = readFile (automationFile, scratch, courses); error.isNotEmpty())
        {
            // Errors about a row start with the path and get a prefix here; the others already say
            // "automation file".
            result.error = error.startsWith (automationFile) ? "automation file " + error : error;
            result.exitStatus = ExitStatus::failed;
            return result;
        }
    }

    // Ramps of one parameter join into one course, in time order, and must not overlap.
    std::vector<RampOption> sorted (ramps.begin(), ramps.end());
    // Sorting by start over all parameters also puts the ramps of one parameter in order, so the
    // overlap check below needs to look no further than the last point so far.
    std::stable_sort (sorted.begin(), sorted.end(),
                      [] (const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });
    for (const auto& ramp : sorted)
    {
        const auto option = "--ramp " + ramp.parameterId;
        auto* parameter = scratch.parameters.getParameter (ramp.parameterId);
        jassert (parameter != nullptr); // the parser only lets known IDs through

        const auto from = ParameterSettings::parseValue (*parameter, ramp.from, option);
        const auto to = ParameterSettings::parseValue (*parameter, ramp.to, option);
        if (from.error.isNotEmpty() || to.error.isNotEmpty())
        {
            result.error = from.error.isNotEmpty() ? from.error : to.error;
            result.exitStatus = ExitStatus::usage;
            return result;
        }

        // A parameter seen for the first time gets an empty entry here, and its empty name is what
        // lets the next check pass.
        auto& course = courses[ramp.parameterId];
        if (course.name.isNotEmpty() && course.name != "--ramp")
        {
            result.error = option + ": " + nameOf (ramp.parameterId) + " already moves as " + course.name + " says";
            result.exitStatus = ExitStatus::usage;
            return result;
        }
        // A ramp may start at the very moment the earlier one ends; the comparison is strict, so 0
        // to 2 s followed by 2 to 4 s is accepted.
        if (! course.points.empty() && ramp.startSeconds < course.points.back().seconds)
        {
            result.error = option + ": two ramps of " + nameOf (ramp.parameterId) + " overlap in time";
            result.exitStatus = ExitStatus::usage;
            return result;
        }
        course.name = "--ramp";
        // Each ramp holds before and after it: the earlier one's end until the later starts.
        if (! course.points.empty())
            course.points.push_back ({ ramp.startSeconds, course.points.back().value });
        // A ramp from 0 to 1 over 1 to 2 s and one from 5 to 6 over 4 to 6 s give (1, 0), (2, 1),
        // (4, 1), (4, 5), (6, 6): held at 1 until 4 s, then a jump to 5.
        course.points.push_back ({ ramp.startSeconds, from.plain });
        course.points.push_back ({ ramp.endSeconds, to.plain });
    }

    // In the table's order, so that every render applies them alike.
    for (const auto& p : parameterTable)
        if (const auto found = courses.find (p.id); found != courses.end())
            result.automation.courses.push_back ({ p.id, found->second.points });
    return result;
}

juce::String Automation::describe() const
{
    juce::StringArray names;
    for (const auto& course : courses)
        names.add (nameOf (course.parameterId));
    return names.joinIntoString (", ");
}
} // namespace quillaro
