// Restores any bytes as a saved state, as a host hands them over, renders a block with
// what was restored, and saves again: the saved state must load into a fresh instance
// and save as the same bytes with the same parameter values, and the block must stay
// finite, since whatever a state holds, the restored settings are in range.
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
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::initialiseFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    QuillaroAudioProcessor restored;
    restored.setStateInformation (data, (int) size);

    constexpr int blockSize = 128;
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
    QuillaroAudioProcessor reloaded;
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
