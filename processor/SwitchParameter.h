#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillaro
{
// An on/off parameter that reports exactly 0 or 1, whatever in-between normalised value
// a host sends. The framework's bool keeps the value it was sent (0.47, say) while it
// plays, saves and restores the rounded one; a host that compares what it reads back
// then sees a setting that was never in effect.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace quillaro
