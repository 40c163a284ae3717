#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillaro
{
// A short, dry, close-miked test source made from scratch: plucked tones and
// percussive clicks with silence between them, so that onsets, the arrival delay
// and the room can each be heard. Deterministic: the same samples every run.
class DemoSource
{
public:
    static constexpr double sampleRate = 48000.0;

    // Mono, about seven seconds, peaking at -3 dBFS.
    static juce::AudioBuffer<float> makeDry();

    // The dry source as a far microphone would hear it in a live room: early
    // reflections and a decaying diffuse tail, decorrelated into stereo, peaking
    // at -9 dBFS to leave room for the level a move nearer adds.
    static juce::AudioBuffer<float> makeReverberant (const juce::AudioBuffer<float>& dry);

    // Linear convolution of one channel with an impulse response, via the FFT.
    static std::vector<float> convolve (const float* signal, int signalLength, const std::vector<float>& impulse);
};
} // namespace quillaro
