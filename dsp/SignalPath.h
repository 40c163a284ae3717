#pragma once

#include "dsp/DirectPath.h"
#include "dsp/EarlyReflections.h"
#include "dsp/MoveTargets.h"
#include "dsp/OutputStage.h"
#include "dsp/ReverbTailSuppressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Renders blocks in place: conditions the input, keeps one second of it in a ring,
// runs both channels at once through direct path, early reflections and output stage,
// crossfades against the conditioned input while a move fades in or out, and widens.
// Works through a block in chunks, each stage over a whole chunk before the next.
class SignalPath
{
public:
    // Sizes the ring for the rate and returns every state to rest. Allocates.
    void prepare (double sampleRate);

    // channels: the buffer's channel pointers, at least one. numInputChannels says which
    // carry input; numOutputChannels (at most 2) are processed and written back.
    void process (float* const* channels, int numInputChannels, int numOutputChannels, int numSamples,
                  const MoveTargets& targets) noexcept;

    double getSampleRate() const noexcept { return currentSampleRate; }
    int getDelayBufferSize() const noexcept { return delayBufferSize; }
    int getDelayWritePosition() const noexcept { return delayWritePos; }
    const juce::AudioBuffer<float>& getDelayBuffer() const noexcept { return delayBuffer; }
    float getMoveMix() const noexcept { return moveMix; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }

private:
    // The input's mid and side envelopes; returns the side-to-mid measure, 0..1.
    float followStereoEnvelopes (float left, float right, bool stereo, float stereoCoeff) noexcept;
    StereoFloat narrowTail (StereoFloat suppressed, float sideRatio, float tailAmount) const noexcept;

    juce::AudioBuffer<float> delayBuffer;
    int delayWritePos = 0;
    int delayBufferSize = 0;
    double currentSampleRate = 44100.0;

    DirectPath directPath;
    EarlyReflections earlyReflections;
    ReverbTailSuppressor::State suppressorState;
    float midEnv = 0.0f;
    float sideEnv = 0.0f;
    OutputStage outputStage;
    float moveMix = 0.0f; // 20 ms follower of the moving flag

    // A block is rendered in chunks; these carry a chunk from one stage group to the next.
    static constexpr int chunkLength = 32;
    ReverbTailSuppressor::Evidence evidenceChunk[chunkLength];
    StereoFloat scoreChunk[chunkLength];    // the suppressor's tail scores
    StereoFloat dryChunk[chunkLength];      // conditioned input
    StereoFloat roomChunk[chunkLength];     // direct sound and early reflections, then saturated
    StereoFloat targetDbChunk[chunkLength]; // the compressor's target gain reduction
    // The reflections' reads of the ring, sample after sample.
    alignas (16) float ownTapChunk[chunkLength * EarlyReflections::numReads];
    alignas (16) float crossTapChunk[chunkLength * EarlyReflections::numReads];
};
