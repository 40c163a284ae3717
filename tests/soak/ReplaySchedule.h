#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>
#include <vector>

// The automation of the instance that is replayed offline: for every parameter a course
// of points, linear between them and held before the first and after the last, two
// points at one time making a jump. It reads exactly as quillaro-render --automation
// reads the file that writeTsv() makes: times are multiples of 1/1024 s and values
// multiples of 1/64, so both sides hold the same doubles and floats, and valueAt()
// interpolates as the renderer does.
class ReplaySchedule
{
public:
    struct Point
    {
        double seconds;
        float value; // plain
    };

    struct Course
    {
        juce::String name; // the host's parameter name
        juce::String id;   // the plug-in's parameter ID, which the file names
        float minimum, maximum;
        bool isSwitch;
        std::vector<Point> points;

        bool isChoice() const { return name == "Motion" || name == "Space"; } // by index
        float valueAt (double seconds) const noexcept;
        float normalisedAt (double seconds) const noexcept;
    };

    // Every parameter, starting from a setting of its own and then changed every
    // meanIntervalSeconds on average by a jump or a ramp of up to a second.
    static ReplaySchedule make (std::uint32_t seed, double lengthSeconds, double meanIntervalSeconds);

    const std::vector<Course>& getCourses() const { return courses; }
    long countEvents (double untilSeconds) const;
    bool writeTsv (const juce::File& file) const;

    // A value of the parameter on the grid that the file writes exactly.
    static float randomValue (const Course& course, std::mt19937& random);

private:
    std::vector<Course> courses;
};
