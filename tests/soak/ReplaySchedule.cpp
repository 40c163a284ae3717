/*
 * Generates a reproducible random automation schedule, evaluates it at a given time and writes it
 * as text for the offline renderer. make() draws one course per table entry from a single seeded
 * generator; the soak host then reads the courses through normalisedAt(), while writeTsv() gives
 * the same points to the renderer. The comparison of the two renderings depends on both sides
 * getting identical numbers, hence the grids for times and values.
 */
#include "ReplaySchedule.h"

#include "host/HostedPlugins.h"
#include "processor/ParameterIds.h"

#include <algorithm>

namespace
{
using namespace quillaro;

// The soak host pairs course p with the plug-in's parameter p by index, so entries must keep the
// plug-in's order. That order also fixes which random draws each course gets from a seed.
struct Named
{
    const char* name;
    const char* id;
    bool isSwitch;
};

// The plug-in's parameters in their order, as the host names them.
constexpr Named parameters[] {
    { "Move", ParameterIds::distanceOffset, false },
    { "Base Distance", ParameterIds::initialDistance, false },
    { "Focus", ParameterIds::focus, false },
    { "Air", ParameterIds::air, false },
    { "Room", ParameterIds::room, false },
    { "Detail", ParameterIds::detail, false },
    { "Room Character", ParameterIds::roomCharacter, false },
    { "DeReverb", ParameterIds::deReverb, false },
    { "Transient", ParameterIds::transientBlur, false },
    { "Density", ParameterIds::density, false },
    { "Auto Gain", ParameterIds::autoGain, true },
    { "Output", ParameterIds::output, false },
    { "Motion", ParameterIds::motion, false },
    { "Space", ParameterIds::space, false },
    { "Sync to Picture", ParameterIds::sync, true },
};

// Both steps are powers of two and end within the decimals that writeTsv() prints: 1/1024 =
// 0.0009765625 has ten, 1/64 = 0.015625 has six.
constexpr double timeGrid = 1.0 / 1024.0; // s
constexpr float valueGrid = 1.0f / 64.0f;

// 0.3 s is 307.2 steps and becomes 307 / 1024 = 0.2998046875 s.
double onGrid (double seconds) { return std::round (seconds / timeGrid) * timeGrid; }
} // namespace

// Needs at least one point, in time order; make() puts the first at 0. With points (1 s, 2), (1 s,
// 5) and (2 s, 7), the value is 5 at 1 s and 6 at 1.5 s.
float ReplaySchedule::Course::valueAt (double seconds) const noexcept
{
    // As quillaro-render's Automation::Course::valueAt: the last point at or before the
    // time (a jump's later point wins at its instant), linear towards the next one.
    const auto after = std::upper_bound (points.begin(), points.end(), seconds,
                                         [] (double t, const Point& p) { return t < p.seconds; });
    if (after == points.begin())
        return points.front().value;
    const auto& from = *(after - 1);
    if (after == points.end())
        return from.value;
    // The search leaves from.seconds <= seconds < after->seconds, so the divisor is above zero
    // even beside a jump.
    const auto share = (seconds - from.seconds) / (after->seconds - from.seconds);
    return (float) (from.value + share * ((double) after->value - from.value));
}

float ReplaySchedule::Course::normalisedAt (double seconds) const noexcept
{
    // As the framework's NormalisableRange::convertTo0to1 for a linear range.
    return std::clamp ((valueAt (seconds) - minimum) / (maximum - minimum), 0.0f, 1.0f);
}

float ReplaySchedule::randomValue (const Course& course, std::mt19937& random)
{
    if (course.isSwitch)
        return (float) (random() % 2);
    // Yields indices from 0 to the maximum inclusive, which presumes that a choice's range starts
    // at 0.
    if (course.isChoice())
        return (float) (random() % (unsigned) (course.maximum + 1.0f));
    // Output within +-12 dB: beyond it the limiter holds the level and hears little else.
    const float low = course.name == "Output" ? -12.0f : course.minimum;
    const float high = course.name == "Output" ? 12.0f : course.maximum;
    // Draws a whole number of steps, both ends included: Output has 24 * 64 = 1536 steps and so
    // 1537 possible values.
    const auto steps = (unsigned) ((high - low) / valueGrid);
    return low + valueGrid * (float) (random() % (steps + 1));
}

ReplaySchedule ReplaySchedule::make (std::uint32_t seed, double lengthSeconds, double meanIntervalSeconds)
{
    std::mt19937 random (seed);
    std::exponential_distribution<double> interval (1.0 / meanIntervalSeconds);
    std::uniform_real_distribution<double> rampSeconds (0.02, 1.0);

    ReplaySchedule schedule;
    for (const auto& p : parameters)
    {
        const auto range = HostedPlugins::rangeOf (p.name);
        // Name, range and switch flag must be in place before the first draw, because
        // randomValue() chooses its case from them.
        Course course { p.name, p.id, range.getStart(), range.getEnd(), p.isSwitch, {} };
        course.points.push_back ({ 0.0, randomValue (course, random) });
        // The extra grid step puts each later change strictly after the previous one's last point,
        // even when the drawn interval rounds to nothing.
        for (double t = onGrid (interval (random)); t < lengthSeconds; t = onGrid (t + interval (random)) + timeGrid)
        {
            const float held = course.points.back().value;
            const float next = randomValue (course, random);
            if (random() % 2 == 0)
            {
                course.points.push_back ({ t, held }); // a jump
                course.points.push_back ({ t, next });
            }
            else
            {
                // Repeating the held value here keeps the course flat until the ramp starts;
                // without this point it would slope all the way from the previous change. The
                // ramp's end may lie beyond lengthSeconds.
                course.points.push_back ({ t, held }); // a ramp
                t = onGrid (t + rampSeconds (random)) + timeGrid;
                course.points.push_back ({ t, next });
            }
        }
        schedule.courses.push_back (std::move (course));
    }
    return schedule;
}

long ReplaySchedule::countEvents (double untilSeconds) const
{
    long events = 0;
    // After the starting point every change adds exactly two points, so the odd indices are where
    // changes begin: 5 points make 2 events. A ramp counts once it starts before untilSeconds,
    // even if it ends later.
    for (const auto& course : courses)
        for (size_t i = 1; i + 1 < course.points.size(); i += 2)
            if (course.points[i].seconds < untilSeconds)
                ++events;
    return events;
}

bool ReplaySchedule::writeTsv (const juce::File& file) const
{
    juce::String text ("# seconds\tparameter\tvalue\n");
    for (const auto& course : courses)
        for (const auto& point : course.points)
        {
            char row[128];
            if (course.isChoice())
                std::snprintf (row, sizeof row, "%.10f\t%s\t%d\n", point.seconds, course.id.toRawUTF8(), (int) point.value);
            else if (course.isSwitch)
                std::snprintf (row, sizeof row, "%.10f\t%s\t%s\n", point.seconds, course.id.toRawUTF8(),
                               point.value >= 0.5f ? "on" : "off");
            else
                std::snprintf (row, sizeof row, "%.10f\t%s\t%.6f\n", point.seconds, course.id.toRawUTF8(), (double) point.value);
            text << row;
        }
    // False when the file could not be written.
    return file.replaceWithText (text);
}
