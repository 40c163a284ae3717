/*
 * Turns the ordered setting steps of a command line into one plain value per parameter, using a
 * scratch processor as the working state. resolve() applies each step to that processor, so
 * presets, state files and single values go through the plug-in's own loading and snapping, and
 * then reads the outcome back. The resulting value list is independent of the scratch processor.
 * It can be applied to another processor, saved as a state block, copied with one value changed,
 * or described as text.
 */
#include "ParameterSettings.h"

#include "OptionParser.h"
#include "PresetFile.h"
#include "processor/ParameterIds.h"
#include "processor/QuillaroAudioProcessor.h"

#include <cmath>

namespace quillaro
{
namespace
{
// Writes six decimals, then drops trailing zeros and a bare point: 2.5 goes from "2.500000" to
// "2.5", and 100 from "100.000000" to "100". Trimming needs the point to be there, or the zeros of
// a whole number would go too.
juce::String formatNumber (double value)
{
    auto text = juce::String (value, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0", so the sign
    // is dropped here.
    return text == "-0" ? juce::String ("0") : text;
}

std::optional<float> parseSwitch (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "true" || t == "1")
        return 1.0f;
    if (t == "off" || t == "false" || t == "0")
        return 0.0f;
    return std::nullopt;
}

// The state block a --state or --preset step names, or an error message.
juce::String loadStateBlock (const SettingStep& step, juce::MemoryBlock& block)
{
    // A relative name is resolved against the working directory, while getChildFile() returns an
    // absolute path as it is.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (step.text));
    if (step.kind == SettingStep::Kind::presetFile)
    {
        auto preset = PresetFile::read (file);
        if (! preset.ok())
            return "preset " + step.text + ": " + preset.error;
        block = std::move (preset.processorState);
        return {};
    }

    if (! file.existsAsFile())
        return "state file not found: " + step.text;
    if (! file.loadFileAsData (block))
        return "cannot read the state file " + step.text;
    return {};
}

// Whatever is neither a switch nor a choice counts as a number, the same split parseValue() makes.
// Only these parameters can yield a snap note.
bool isNumberParameter (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterBool*> (&parameter) == nullptr
        && dynamic_cast<const juce::AudioParameterChoice*> (&parameter) == nullptr;
}

// The block is checked before it is applied, so a refused file leaves the processor as the earlier
// steps set it.
juce::String readStateStep (QuillaroAudioProcessor& processor, const SettingStep& step)
{
    juce::MemoryBlock block;
    if (const auto error = loadStateBlock (step, block); error.isNotEmpty())
        return error;

    // setStateInformation ignores a damaged block silently, as a host expects;
    // here the user asked for this file, so say so instead of rendering defaults.
    const auto xml = QuillaroAudioProcessor::readStateXml (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->hasTagName (processor.parameters.state.getType()))
        return step.kind == SettingStep::Kind::presetFile
            ? "preset " + step.text + ": damaged: its plug-in state is not a saved Quillaro state"
            : "malformed state file " + step.text + ": not a saved Quillaro state block";

    processor.setStateInformation (block.getData(), (int) block.getSize());
    return {};
}
} // namespace

// Returns the value in the parameter's own units, not normalised: 1 or 0 for a switch, the index
// for a choice, the number itself otherwise. Snapping to the step is left to resolve(). When error
// is set, plain must not be used.
ParameterSettings::ParsedValue ParameterSettings::parseValue (const juce::RangedAudioParameter& parameter,
                                                              const juce::String& text, const juce::String& optionName)
{
    ParsedValue parsed;
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (const auto value = parseSwitch (text))
            parsed.plain = *value;
        else
            parsed.error = optionName + " expects on or off, got '" + text + "'";
        return parsed;
    }

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        const auto& names = choice->choices;
        const auto typed = text.trim();
        // Name and index are tried together for each entry, and the first match wins. With three
        // names, typing "2" matches no name but equals the index of the last entry, giving 2.0.
        for (int i = 0; i < names.size(); ++i)
            if (typed.equalsIgnoreCase (names[i]) || typed == juce::String (i))
            {
                parsed.plain = (float) i;
                return parsed;
            }

        // A name of two words is quoted, as a shell needs it.
        juce::StringArray lower, indices;
        for (int i = 0; i < names.size(); ++i)
            lower.add (names[i].containsChar (' ') ? names[i].toLowerCase().quoted() : names[i].toLowerCase()),
                indices.add (juce::String (i));
        // Joins words for the message: three become "a, b or c", two become "a or b". The size
        // test also keeps an empty list away from the index size - 1.
        const auto either = [] (const juce::StringArray& words)
        {
            return words.size() < 2
                ? words.joinIntoString ("")
                : juce::StringArray (words.begin(), words.size() - 1).joinIntoString (", ") + " or " + words[words.size() - 1];
        };
        parsed.error = optionName + " expects " + either (lower) + " (or " + either (indices) + "), got '" + text + "'";
        return parsed;
    }

    const auto& range = parameter.getNormalisableRange();
    const auto value = OptionParser::parseNumber (text);
    const auto allowed = parameter.getName (64) + " (" + parameter.getParameterID() + ") accepts " + formatNumber (range.start)
        + " to " + formatNumber (range.end) + " in steps of " + formatNumber (range.interval);
    // Out-of-range numbers are refused here because the later conversion to 0..1 would clamp them
    // to the nearest end without a word.
    if (! value)
        parsed.error = optionName + " expects a number, got '" + text + "'; " + allowed;
    else if (*value < range.start || *value > range.end)
        parsed.error = optionName + " " + text + " is out of range: " + allowed;
    else
        parsed.plain = (float) *value;
    return parsed;
}

// Steps take effect in the order given, so a parameter step after a preset overrides the preset's
// value. The first error ends the run, and the settings are filled in only after every step has
// succeeded. A file that cannot be used gives the status failed, a bad value gives usage.
ParameterSettings::Result ParameterSettings::resolve (const std::vector<SettingStep>& steps)
{
    Result result;
    QuillaroAudioProcessor scratch;

    for (const auto& step : steps)
    {
        if (step.kind != SettingStep::Kind::parameter)
        {
            result.error = readStateStep (scratch, step);
            if (! result.ok())
            {
                result.exitStatus = ExitStatus::failed;
                return result;
            }
            continue;
        }

        auto* parameter = scratch.parameters.getParameter (step.parameterId);
        jassert (parameter != nullptr); // the parser only lets known IDs through
        const auto& range = parameter->getNormalisableRange();
        const bool isNumber = isNumberParameter (*parameter);

        const auto parsed = parseValue (*parameter, step.text, step.optionName);
        if (parsed.error.isNotEmpty())
        {
            result.error = parsed.error;
            result.exitStatus = ExitStatus::usage;
            return result;
        }
        const float plain = parsed.plain;

        // The parameter snaps the value to its step, exactly as for a host.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        // Reads back what the parameter really holds. With a step of 0.5, typing 1.3 gives 1.5;
        // the difference of 0.2 exceeds the tolerance of 0.0005, so a note is added.
        const float snapped = scratch.parameters.getRawParameterValue (step.parameterId)->load();
        // Float rounding of the step grid is not worth a note; a real snap is.
        if (isNumber && std::abs (snapped - plain) > range.interval * 0.001f)
            result.notes.add (parameter->getName (64) + " " + step.text + " snapped to " + formatNumber (snapped));
    }

    // Collects every ranged parameter, including those no step touched, so the result does not
    // rely on defaults being filled in later.
    for (auto* parameter : scratch.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.settings.values.push_back (
                { ranged->getParameterID(), scratch.parameters.getRawParameterValue (ranged->getParameterID())->load() });
    return result;
}

// A fresh processor serves as the encoder, so the block has the format getStateInformation()
// writes.
juce::MemoryBlock ParameterSettings::toProcessorState() const
{
    QuillaroAudioProcessor processor;
    applyTo (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Stored values are plain while setValueNotifyingHost() expects 0..1, hence the conversion. IDs
// the processor does not know are skipped.
void ParameterSettings::applyTo (QuillaroAudioProcessor& processor) const
{
    for (const auto& value : values)
        if (auto* parameter = processor.parameters.getParameter (value.id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.plain));
}

// The ID must be among the stored values; an unknown one asserts in debug builds and yields 0 in
// release builds.
float ParameterSettings::get (const juce::String& parameterId) const
{
    for (const auto& value : values)
        if (value.id == parameterId)
            return value.plain;
    jassertfalse;
    return 0.0f;
}

// Leaves this object unchanged. The new value is stored as given, without a range check or
// snapping, and an unknown ID returns a plain copy.
ParameterSettings ParameterSettings::with (const juce::String& parameterId, float plainValue) const
{
    auto copy = *this;
    for (auto& value : copy.values)
        if (value.id == parameterId)
            value.plain = plainValue;
    return copy;
}

// Puts the two distances first, then names only the parameters that differ from their defaults, in
// stored order.
juce::String ParameterSettings::describe() const
{
    QuillaroAudioProcessor defaults;
    auto text =
        formatNumber (get (ParameterIds::initialDistance)) + " m -> " + formatNumber (get (ParameterIds::distanceOffset)) + " m";

    for (const auto& value : values)
    {
        if (value.id == ParameterIds::initialDistance || value.id == ParameterIds::distanceOffset)
            continue;
        auto* parameter = defaults.parameters.getParameter (value.id);
        // getDefaultValue() is normalised, so the plain value is converted before comparing. The
        // approximate test keeps float rounding from listing a parameter that is still at its
        // default.
        if (parameter == nullptr
            || juce::approximatelyEqual (parameter->convertTo0to1 (value.plain), parameter->getDefaultValue()))
            continue;
        auto shown = formatNumber (value.plain);
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            shown = value.plain > 0.5f ? "on" : "off";
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            shown = choice->choices[juce::roundToInt (value.plain)].toLowerCase();
        text << ", " << parameter->getName (64).toLowerCase() << " " << shown;
    }
    return text;
}
} // namespace quillaro
