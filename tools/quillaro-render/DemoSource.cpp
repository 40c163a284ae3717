/*
 * Synthesises a dry mono test signal, and a stereo version of it in an artificial room. The dry
 * part mixes plucks and clicks into one buffer at fixed times and then scales the whole to its
 * peak. The room part builds a random impulse response for each channel and convolves the dry
 * signal with it by FFT. Random numbers come from generators with fixed seeds, so the order of the
 * calls that draw from them is part of the result.
 */
#include "DemoSource.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace quillaro
{
namespace
{
// Karplus-Strong: a noise burst circulating in a damped delay line of one period.
void addPluck (juce::AudioBuffer<float>& out, double startSeconds, float frequencyHz, float gain, juce::Random& random)
{
    const int start = (int) (startSeconds * DemoSource::sampleRate);
    // The period is a whole number of samples, so the pitch is approximate: 48000 / 220 = 218.18
    // becomes 218. At least two samples are kept for very high frequencies.
    const int period = juce::jmax (2, (int) std::lround (DemoSource::sampleRate / frequencyHz));
    const int length = (int) (0.9 * DemoSource::sampleRate);
    std::vector<float> line ((size_t) period);
    for (auto& s : line)
        s = random.nextFloat() * 2.0f - 1.0f;

    auto* data = out.getWritePointer (0);
    float previous = 0.0f;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        // The line is used as a ring: what is written back here is heard again one period later.
        auto& s = line[(size_t) (i % period)];
        const float current = s;
        // The mean of two neighbouring samples is a gentle low-pass, so high partials die away
        // first, and 0.996 takes a little off on each trip. It needs the unfiltered values, which
        // is why current is copied before the slot is overwritten.
        s = 0.996f * 0.5f * (current + previous);
        previous = current;
        // A short fade at the end so the tone stops without a click of its own.
        const float fade = juce::jmin (1.0f, (float) (length - i) / 2000.0f);
        // Added rather than assigned, so that sounds that overlap mix, as the pluck and click at
        // 5.10 s do.
        data[start + i] += gain * current * fade;
    }
}

// A percussive click: a sub-millisecond noise burst over a short low knock.
void addClick (juce::AudioBuffer<float>& out, double startSeconds, float gain, juce::Random& random)
{
    const int start = (int) (startSeconds * DemoSource::sampleRate);
    // By 60 ms the knock has fallen by exp (-5), to under 1 percent, so it can be cut without a
    // fade.
    const int length = (int) (0.06 * DemoSource::sampleRate);
    auto* data = out.getWritePointer (0);
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const float t = (float) i / (float) DemoSource::sampleRate;
        const float burst = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.0004f);
        const float knock = std::sin (2.0f * juce::MathConstants<float>::pi * 170.0f * t) * std::exp (-t / 0.012f);
        data[start + i] += gain * (0.8f * burst + 0.6f * knock);
    }
}
} // namespace

juce::AudioBuffer<float> DemoSource::makeDry()
{
    juce::AudioBuffer<float> dry (1, (int) (7.0 * sampleRate));
    dry.clear();
    // One generator serves the sounds in turn. Adding, removing or reordering one changes the
    // noise in those after it.
    juce::Random random (20240607);

    addPluck (dry, 0.30, 220.0f, 0.9f, random);
    addClick (dry, 1.40, 1.0f, random);
    addPluck (dry, 2.00, 329.63f, 0.8f, random);
    addClick (dry, 3.10, 1.0f, random);
    addClick (dry, 3.45, 0.7f, random);
    addPluck (dry, 4.00, 523.25f, 0.7f, random);
    addPluck (dry, 5.10, 196.0f, 0.9f, random);
    addClick (dry, 5.10, 0.6f, random);

    // Scaled last, over the finished mix: the gains above set the balance between the sounds, not
    // the final level.
    const float peak = dry.getMagnitude (0, 0, dry.getNumSamples());
    if (peak > 0.0f)
        dry.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);
    return dry;
}

juce::AudioBuffer<float> DemoSource::makeReverberant (const juce::AudioBuffer<float>& dry)
{
    // A room heard from about 8 m: the direct sound is weaker than the reverberant
    // field, early reflections in the first 40 ms, then a 1.1 s exponential tail.
    const double rt60Seconds = 1.1;
    const int impulseLength = (int) (1.4 * sampleRate);
    // The full length of a linear convolution, 336000 + 67200 - 1 = 403199 samples, which matches
    // what convolve returns and lets the last sound ring out.
    juce::AudioBuffer<float> wet (2, dry.getNumSamples() + impulseLength - 1);
    // Shared by both channels and not restarted between them, so each gets its own reflections and
    // tail. Restarting it per channel would make the two sides identical.
    juce::Random random (8080);

    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<float> impulse ((size_t) impulseLength, 0.0f);
        // The direct sound, at the same time and strength in both channels, so it sits in the
        // centre.
        impulse[0] = 0.5f;

        for (int k = 0; k < 8; ++k)
        {
            // The first reflection falls between 6 and 9 ms, the eighth between 36.1 and 39.1 ms,
            // with strength falling from 0.34 to about 0.12.
            const double ms = 6.0 + 4.3 * k + random.nextDouble() * 3.0;
            impulse[(size_t) (ms * 0.001 * sampleRate)] += (random.nextBool() ? 0.34f : -0.34f) / (1.0f + 0.25f * (float) k);
        }

        // The tail starts at 12 ms and fades in over 20 ms beneath the reflections, so it is added
        // to them.
        const int tailStart = (int) (0.012 * sampleRate);
        for (int i = tailStart; i < impulseLength; ++i)
        {
            const double t = (double) (i - tailStart) / sampleRate;
            const float onset = juce::jmin (1.0f, (float) (i - tailStart) / (float) (0.02 * sampleRate));
            // Amplitude falls by 60 dB in each rt60: at t = 1.1 s the exponent is -3, a factor of
            // 0.001.
            const float decay = (float) std::pow (10.0, -3.0 * t / rt60Seconds);
            impulse[(size_t) i] += 0.022f * onset * decay * (random.nextFloat() * 2.0f - 1.0f);
        }

        const auto convolved = convolve (dry.getReadPointer (0), dry.getNumSamples(), impulse);
        wet.copyFrom (ch, 0, convolved.data(), wet.getNumSamples());
    }

    // Lower than the dry source: moving it nearer raises its level by several dB.
    const float peak = wet.getMagnitude (0, wet.getNumSamples());
    // One gain from the louder channel's peak for both, which keeps the balance between them.
    if (peak > 0.0f)
        wet.applyGain (juce::Decibels::decibelsToGain (-9.0f) / peak);
    return wet;
}

std::vector<float> DemoSource::convolve (const float* signal, int signalLength, const std::vector<float>& impulse)
{
    const int outputLength = signalLength + (int) impulse.size() - 1;
    int order = 1;
    // The FFT convolves in a circle, so the size must hold the whole output or the tail would wrap
    // round onto the start. 403199 samples need order 19, a size of 524288.
    while ((1 << order) < outputLength)
        ++order;
    const int size = 1 << order;

    juce::dsp::FFT fft (order);
    // Twice the size, because JUCE's real-only transforms work in place and store each bin as a
    // real and an imaginary float.
    std::vector<float> a ((size_t) size * 2, 0.0f), b ((size_t) size * 2, 0.0f);
    std::copy (signal, signal + signalLength, a.begin());
    std::copy (impulse.begin(), impulse.end(), b.begin());
    fft.performRealOnlyForwardTransform (a.data(), true);
    fft.performRealOnlyForwardTransform (b.data(), true);

    // Bins up to the half size are enough, as the spectrum of a real signal mirrors itself above
    // that.
    for (int k = 0; k <= size / 2; ++k)
    {
        const std::complex<float> x (a[(size_t) (2 * k)], a[(size_t) (2 * k + 1)]);
        const std::complex<float> h (b[(size_t) (2 * k)], b[(size_t) (2 * k + 1)]);
        const auto y = x * h;
        a[(size_t) (2 * k)] = y.real();
        a[(size_t) (2 * k + 1)] = y.imag();
    }
    // JUCE's inverse already divides by the size, so no scaling follows.
    fft.performRealOnlyInverseTransform (a.data());
    a.resize ((size_t) outputLength);
    return a;
}
} // namespace quillaro
