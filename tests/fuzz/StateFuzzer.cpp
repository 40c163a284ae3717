// Restores any bytes as a saved state, as a host hands them over, renders a block with
// what was restored, and saves again: the saved state must load into a second instance
// and save as the same bytes with the same parameter values, and the block must stay
// finite, since whatever a state holds, the restored settings are in range.
//
// Both instances live as long as the process, as a host keeps a plug-in across the
// states it restores; building one per input cost more than the rest of the input. Each
// input still starts from a new instance's settings and a cleared signal path, so that
// an input that fails fails the same way when run alone.
#include "FuzzSupport.h"

#include "processor/QuillaroAudioProcessor.h"

#include <cmath>
#include <limits>

using namespace quillaro;

namespace
{
juce::MemoryBlock savedState (QuillaroAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A fixed test signal: a full-scale impulse over a quiet, deterministic noise.
void fillTestSignal (juce::AudioBuffer<float>& buffer)
{
    juce::uint32 noise = 12345;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            noise = noise * 1664525u + 1013904223u;
            buffer.setSample (ch, n, (float) (noise >> 8) / 16777216.0f * 0.2f - 0.1f);
        }
    buffer.setSample (0, 3, 1.0f);
    buffer.setSample (1, 5, -1.0f);
}

struct Instances
{
    QuillaroAudioProcessor restored, reloaded;
    // A new instance's settings, put back before each input without parsing them again.
    juce::ValueTree defaults = restored.parameters.copyState();
};

Instances* instances = nullptr;

// Two chunks of the signal path: enough to carry both impulses through every stage.
constexpr int blockSize = 64;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialiseFramework();
    // Never destroyed, like the framework: libFuzzer ends the process from exit handlers.
    instances = new Instances();
    instances->restored.prepareToPlay (44100.0, blockSize);
    instances->reloaded.prepareToPlay (44100.0, blockSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& restored = instances->restored;
    restored.parameters.replaceState (instances->defaults.createCopy());
    restored.setStateInformation (data, (int) size);

    restored.prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillTestSignal (buffer);
    juce::MidiBuffer midi;
    restored.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < blockSize; ++n)
            fuzz_support::require (std::isfinite (buffer.getSample (ch, n)),
                                   "the block rendered after the restore is not finite");

    const auto first = savedState (restored);
    auto& reloaded = instances->reloaded;
    reloaded.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = savedState (reloaded);
    if (second != first)
    {
        // Both states as text, to show where they part.
        for (const auto* state : { &first, &second })
            if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state->getData(), (int) state->getSize()))
                std::fprintf (stderr, "%s\n", xml->toString().toRawUTF8());
        fuzz_support::require (false, "a saved state does not save as itself after loading");
    }

    const auto& parameters = restored.getParameters();
    const auto& reloadedParameters = reloaded.getParameters();
    fuzz_support::require (parameters.size() == reloadedParameters.size(), "the parameter count changed");
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float value = parameters[i]->getValue();
        fuzz_support::require (value >= 0.0f && value <= 1.0f, "a restored parameter lies outside 0..1");
        fuzz_support::require (juce::exactlyEqual (value, reloadedParameters[i]->getValue()),
                               "a parameter changed in the save/load round trip");
    }
    return 0;
}
