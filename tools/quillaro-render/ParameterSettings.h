#pragma once

#include "RenderOptions.h"

namespace juce
{
class RangedAudioParameter;
}

namespace quillaro
{
class QuillaroAudioProcessor;

// The parameter values a render uses, resolved once from the command line
// and then given to every processor the tool creates.
class ParameterSettings
{
public:
    struct Result;

    // Applies the steps in order to a scratch processor: values are checked
    // against each parameter's range and snapped by the parameter itself, state
    // and preset files go through setStateInformation as a host would restore them.
    static Result resolve (const std::vector<SettingStep>& steps);

    // Sets every parameter of the processor, through its normalised value as a
    // host's automation would.
    void applyTo (QuillaroAudioProcessor& processor) const;

    // The state a processor with these values saves, as a host would store it.
    juce::MemoryBlock toProcessorState() const;

    // A value as the user typed it, for the parameter's kind: a number within the range,
    // on or off for a switch, a choice's name (in any case) or its index. The error names
    // optionName and what the parameter accepts.
    struct ParsedValue
    {
        float plain = 0.0f;
        juce::String error; // empty on success
    };
    static ParsedValue parseValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                   const juce::String& optionName);

    float get (const juce::String& parameterId) const;
    ParameterSettings with (const juce::String& parameterId, float plainValue) const;

    // "1 m -> 12 m, room 0.3", naming the values that differ from the defaults.
    juce::String describe() const;

private:
    struct Value
    {
        juce::String id;
        float plain = 0.0f;
    };
    std::vector<Value> values;
};

struct ParameterSettings::Result
{
    ParameterSettings settings;
    juce::String error; // empty on success
    int exitStatus = ExitStatus::ok;
    juce::StringArray notes; // values that were snapped to their step

    bool ok() const { return error.isEmpty(); }
};
} // namespace quillaro
