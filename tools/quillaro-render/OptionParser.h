#pragma once

#include "RenderOptions.h"

namespace quillaro
{
// Turns the command line into RenderOptions. Only the shape of the command line
// is checked here; parameter values are checked against their ranges by
// ParameterSettings, files by the renderer.
class OptionParser
{
public:
    struct Result
    {
        RenderOptions options;
        juce::String error; // empty on success

        bool ok() const { return error.isEmpty(); }
    };

    static Result parse (const juce::StringArray& arguments);
    static juce::String usage();

    // Strict number parsing: the whole text must be a finite number.
    static std::optional<double> parseNumber (const juce::String& text);
};
} // namespace quillaro
