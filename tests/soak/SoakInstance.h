#pragma once

#include "SoakInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A transport that plays, as a host's does while it renders a session. The framework's
// VST3 wrapper lets the edit controller's (late) copies of parameter values reach the
// processor only while the host does not play, as the VST3 SDK expects.
class PlayingPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / 48000.0);
        info.setBpm (120.0);
        return info;
    }

    juce::int64 samples = 0; // written and read on the audio thread only
};

// One hosted instance of the soak and what its threads share about it.
struct SoakInstance
{
    enum State
    {
        idle,          // the audio thread may take it for a block
        rendering,     // a block is being rendered
        reconfiguring, // stopped by the message thread: a new layout, prepared again
    };

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::atomic<int> state { idle };
    // Odd while the automation thread sets one of its parameters: a state saved between
    // two equal even readings holds only what was restored.
    std::atomic<unsigned> automationSequence { 0 };
    // Counted by the audio thread as it takes the instance for a block and as it gives it
    // back: equal while no block runs.
    std::atomic<long> blocksStarted { 0 };
    std::atomic<long> blocksRendered { 0 };

    // The audio thread's own.
    SoakInput input;
    PlayingPlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 1024 };
    juce::int64 position = 0;
    bool firstBlockAfterPrepare = true;

    // Set by the message thread while the instance is reconfiguring.
    int inputChannels = 2, outputChannels = 2;
    // blocksRendered when it was last prepared: until its next block the framework's
    // wrapper lets the edit controller's late copies of parameter values reach it.
    long blocksWhenPrepared = 0;

    std::unique_ptr<juce::AudioProcessorEditor> editor; // the message thread's
    double editorClosesAt = 0;

    explicit SoakInstance (std::uint32_t seed) : input (seed) {}
};
