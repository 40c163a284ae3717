#pragma once

#include "dsp/Motion.h"
#include "dsp/MoveTargets.h"
#include "dsp/SignalPath.h"
#include "processor/InputListener.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace quillaro
{
class QuillaroAudioProcessor : public juce::AudioProcessor
{
public:
    QuillaroAudioProcessor();
    ~QuillaroAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // The host stopped processing (a VST3 host's setProcessing (false)): the next block
    // starts playback afresh, placed from its first sample. Every other state is kept.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The XML of a block in getStateInformation's format, or nullptr when the block holds
    // none or its text is one that the framework's XML reader mishandles: not well-formed
    // UTF-8 (it reads past the end), or with a processing instruction inside an element
    // (it never returns). Every reader of a saved state goes through here.
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Read by the editor on the message thread; plain atomic loads, no lock.
    float getSourceMetres() const;
    float getTargetMetres() const;
    float getMoveDeltaMetres() const;
    // How far in front of the listener the chosen space holds a source (spaceReachMetres).
    float getReachMetres() const;

    // Version 3 added Motion, version 4 Space and version 5 Sync to Picture; a state without
    // them restores as it played.
    static constexpr int currentStateVersion = 5;

    // Version-1 states stored Move as a signed offset from the Base Distance.
    static float legacyMoveToTarget (float baseMetres, float moveOffset);

    juce::AudioProcessorValueTreeState parameters;

    // The block's targets from the current parameter values, each read once.
    MoveTargets computeMoveTargets() const noexcept;

    // The fast vector math by default; VectorMath::Level::exact renders every library
    // call with the C library, the reference that defines the sound. Not while a block
    // is being processed.
    void setMathLevel (VectorMath::Level level) noexcept { signalPath.setMathLevel (level); }

    // Whether the last block still moved towards its settings (Glide and Crossfade); on
    // the audio thread, or where no block is being processed.
    bool isMoving() const noexcept { return signalPath.isMoving(); }

    // What the window's Listen button hears: the input before the signal path.
    InputListener& getInputListener() noexcept { return inputListener; }

private:
    // A non-finite stored value counts as missing.
    float readLegacyParameterValue (const juce::ValueTree& state, const juce::String& parameterId, float fallback) const;
    // Every parameter entry of a restored tree made one that the parameter can take: a
    // value that is not finite becomes the default, a finite one the value the parameter
    // takes for it (limited to the range, on its steps), a repeated entry or another
    // element with a parameter's id is dropped, and a missing entry or value is given the
    // default.
    void sanitiseParameterValues (juce::ValueTree& state) const;
    // A parameter's default in its own units, as a restored tree stores it.
    float defaultValueOf (const juce::String& parameterId) const;
    // What a restored tree stores for a parameter without an entry or value: the default,
    // but for Motion and Space, which states saved before them lack, the values those
    // states played with: Stepped, and the reflections alone.
    float valueWhenMissing (const juce::String& parameterId) const;
    // A copy in which every element keeps only the first of its attributes of one name.
    static juce::ValueTree withoutRepeatedProperties (const juce::ValueTree& tree);

    // One raw value per parameter, in the table's order; plain atomic loads, no lock.
    std::array<std::atomic<float>*, numParameters> rawValues {};
    float rawValue (ParameterIndex index) const noexcept;
    PlacementParameters readParameters() const noexcept;

    // computeMoveTargets for the audio thread: while no value and not the rate changed
    // since the last block, that block's targets are used again as they are.
    const MoveTargets& targetsForBlock() noexcept;
    PlacementParameters blockParameters;
    float blockRate = 0.0f;
    MoveTargets blockTargets;
    bool blockTargetsValid = false;

    // Everything the signal path remembers between blocks: the ring, the stages' states
    // and the smoothed values.
    SignalPath signalPath;
    // Set by reset on whichever thread the host calls it from, taken by the next block.
    std::atomic<bool> playbackRestarting { false };

    InputListener inputListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaroAudioProcessor)
};
} // namespace quillaro
