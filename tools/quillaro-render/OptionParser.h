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

    // The command line's bytes as text. The framework's strings hold valid UTF-8 only
    // (anything else reads past their end), so an argument that is not - a file name in
    // another encoding, say - is refused by its position instead.
    struct DecodedArguments
    {
        juce::StringArray arguments;
        juce::String error; // empty on success
    };
    static DecodedArguments decodeArguments (int count, const char* const* arguments);
    static juce::String usage();

    // Strict number parsing: the whole text must be a finite number.
    static std::optional<double> parseNumber (const juce::String& text);
};
} // namespace quillaro
