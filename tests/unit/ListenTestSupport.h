#pragma once

#include "processor/QuillaroAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <random>

namespace juce::detail
{
// The framework's own step of its message loop; the public loop functions are
// compiled out in plug-in builds.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace quillaro::listen_test
{
// Handles posted messages until the condition holds; false when it still does not after
// the time-out.
inline bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (condition())
            return true;
        if ((int) (end - juce::Time::getMillisecondCounter()) <= 0)
            return false;
        juce::Thread::sleep (2);
    }
}

inline void dispatchPending()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Stereo notes in a room: noise bursts that die away, each followed by a reverberant
// tail, over a faint floor. Material the estimator answers with a distance.
inline juce::AudioBuffer<float> notesInARoom (double seconds, double sampleRate, unsigned seed = 7)
{
    const auto length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    const auto notePeriod = (int) (0.37 * sampleRate);
    for (int n = 0; n < length; ++n)
    {
        const auto t = (double) (n % notePeriod) / sampleRate;
        const auto direct = 0.5 * std::exp (-t / 0.02);
        const auto tail = 0.15 * std::exp (-t / 0.12);
        const auto floor = 3.0e-4;
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, n, (float) (direct * gauss (random) + tail * gauss (random) + floor * gauss (random)));
    }
    return buffer;
}

// Steady noise, which no distance can be heard in.
inline juce::AudioBuffer<float> steadyNoise (double seconds, double sampleRate)
{
    const auto length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);
    std::mt19937 random (3);
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < length; ++n)
            buffer.setSample (ch, n, gauss (random));
    return buffer;
}

// Plays the material through processBlock in blocks as a host does, never faster than
// the listening thread takes it, so nothing is dropped for the test's haste.
inline void play (QuillaroAudioProcessor& processor, const juce::AudioBuffer<float>& material, int blockSize = 512)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (material.getNumChannels(), blockSize);
    auto& listener = processor.getInputListener();
    for (int start = 0; start + blockSize <= material.getNumSamples(); start += blockSize)
    {
        while (listener.isListening() && listener.getPendingSamples() > InputListener::fifoSamples / 2)
            juce::Thread::sleep (1);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, material, ch, start, blockSize);
        processor.processBlock (block, midi);
    }
}
} // namespace quillaro::listen_test
