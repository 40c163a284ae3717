#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// Quillaro's settings in a VST3 preset file (.vstpreset), the format that VST3
// hosts save and import: a header with the plug-in's class ID, the component's
// state in a 'Comp' chunk, the controller's in a 'Cont' chunk, and a list of the
// chunks at the end.
class PresetFile
{
public:
    // The class ID as the header spells it: 32 hex digits.
    static juce::String quillaroClassId();

    struct Loaded
    {
        juce::MemoryBlock processorState; // as QuillaroAudioProcessor::setStateInformation takes it
        juce::String error;               // empty on success: what is wrong with the file

        bool ok() const { return error.isEmpty(); }
    };

    // Refuses a file that is not a VST3 preset, is cut short or damaged, or
    // belongs to another plug-in; the message says which.
    static Loaded read (const juce::File& file);
    static Loaded parse (const juce::MemoryBlock& bytes);

    // The file a VST3 host saves for Quillaro holding this processor state.
    static juce::MemoryBlock build (const juce::MemoryBlock& processorState);

    // Writes under a temporary name and moves it into place, so a failure leaves
    // no partial file. Returns an error message, or an empty string.
    static juce::String write (const juce::File& file, const juce::MemoryBlock& processorState);
};
} // namespace quillaro
