#pragma once

#include "RenderOptions.h"

#include <vector>

namespace quillaro
{
class QuillaroAudioProcessor;

// Parameters that move during a render, from --ramp and --automation: each a course of
// points in time, linear between points and held before the first and after the last.
class Automation
{
public:
    struct Point
    {
        double seconds;
        float value; // plain, as the user gave it; the parameter snaps it to its step
    };

    struct Course
    {
        juce::String parameterId;
        std::vector<Point> points; // in time order; two at one time make a jump

        float valueAt (double seconds) const;
    };

    struct Result;

    // Checks every value against its parameter's range, as for a fixed setting, and
    // reads the file. A ramp that is wrong is a command-line error; a file that cannot be
    // read or is malformed is a file error, named with its line.
    static Result resolve (const std::vector<RampOption>& ramps, const juce::String& automationFile);

    bool isEmpty() const { return courses.empty(); }
    const std::vector<Course>& getCourses() const { return courses; }

    // "Move, Output": the names of the moving parameters.
    juce::String describe() const;

private:
    std::vector<Course> courses;
};

struct Automation::Result
{
    Automation automation;
    juce::String error; // empty on success
    int exitStatus = ExitStatus::ok;

    bool ok() const { return error.isEmpty(); }
};
} // namespace quillaro
