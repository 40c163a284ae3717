#include "ProcessorRig.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace quillaro;

namespace
{
// Noise bursts that stop dead and ring out in a decaying tail, then sustained noise:
// onsets, tails for DeReverb and loud stretches for the compressor and limiter.
juce::AudioBuffer<float> burstsAndTails (int channels, int length, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const int period = static_cast<int> (sampleRate * 0.7);
    for (int n = 0; n < length; ++n)
    {
        const int at = n % period;
        const float burst = at < period / 5
            ? 0.8f
            : 0.8f * std::exp (-12.0f * static_cast<float> (at - period / 5) / static_cast<float> (sampleRate));
        const float level = n > length * 3 / 4 ? 0.5f : burst;
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, n, level * uniform (random));
    }
    return buffer;
}

struct Setting
{
    const char* name;
    double sampleRate;
    int inputs, outputs;
    float base, target, deReverb;
    float tone; // focus, air, room, detail, transient blur and density all at this value
    float character;
};

juce::AudioBuffer<float> render (const Setting& s, VectorMath::Level level, int blockSize, double seconds)
{
    ProcessorRig rig (s.inputs, s.outputs, s.sampleRate);
    rig.processor.setMathLevel (level);
    rig.set (ParameterIds::initialDistance, s.base);
    rig.set (ParameterIds::distanceOffset, s.target);
    rig.set (ParameterIds::deReverb, s.deReverb);
    for (const char* id : { ParameterIds::focus, ParameterIds::air, ParameterIds::room, ParameterIds::detail,
                            ParameterIds::transientBlur, ParameterIds::density })
        rig.set (id, s.tone);
    rig.set (ParameterIds::roomCharacter, s.character);
    auto buffer = burstsAndTails (std::max (s.inputs, s.outputs), static_cast<int> (s.sampleRate * seconds), s.sampleRate);
    if (s.outputs > s.inputs)
        buffer.clear (1, 0, buffer.getNumSamples());
    rig.render (buffer, blockSize);
    return buffer;
}
} // namespace

TEST (FastPath, StaysWithinATenThousandthOfThePeakOfTheExactPath)
{
    // The settings that carry a last-bit difference furthest: strong tone with full
    // DeReverb, long moves at high rates, a near move that undoes a far recording.
    const Setting settings[] {
        { "DeReverb 1, strong tone, 88.2 kHz", 88200.0, 2, 2, 8.0f, 1.0f, 1.0f, 1.0f, 10.0f },
        { "DeReverb 1, tone -1, 88.2 kHz", 88200.0, 2, 2, 12.0f, 0.5f, 1.0f, -1.0f, -5.0f },
        { "10 m -> 1 m, DeReverb 0.5", 48000.0, 2, 2, 10.0f, 1.0f, 0.5f, 0.0f, 0.0f },
        { "0 m -> 20 m, 96 kHz", 96000.0, 2, 2, 0.0f, 20.0f, 0.0f, 0.0f, 0.0f },
        { "1 m -> 20 m, everything at the top", 48000.0, 2, 2, 1.0f, 20.0f, 1.0f, 1.0f, 10.0f },
        { "mono -> stereo, 1 m -> 12 m", 44100.0, 1, 2, 1.0f, 12.0f, 0.3f, 0.4f, 3.0f },
        { "mono -> mono, 15 m -> 2 m", 48000.0, 1, 1, 15.0f, 2.0f, 0.8f, -0.6f, 0.0f },
    };
    double worstOfAll = 0.0;
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        const auto exact = render (s, VectorMath::Level::exact, 512, 5.0);
        const auto fast = render (s, VectorMath::fastest(), 512, 5.0);
        float peak = 0.0f, worst = 0.0f;
        for (int ch = 0; ch < exact.getNumChannels(); ++ch)
            for (int n = 0; n < exact.getNumSamples(); ++n)
            {
                peak = std::max (peak, std::abs (exact.getSample (ch, n)));
                worst = std::max (worst, std::abs (fast.getSample (ch, n) - exact.getSample (ch, n)));
            }
        ASSERT_GT (peak, 0.01f);
        EXPECT_GT (worst, 0.0f) << "the fast path should differ by rounding, else it is not in use";
        EXPECT_LE (worst, 1.0e-4f * peak) << "peak " << peak;
        worstOfAll = std::max (worstOfAll, static_cast<double> (worst / peak));
        std::printf ("  fast vs exact, %s: %.3g of the peak\n", s.name, worst / peak);
    }
    RecordProperty ("worstShareOfPeak", std::to_string (worstOfAll));
}

TEST (FastPath, EveryInstructionSetRendersTheSameBits)
{
    // The signal path is compiled once per instruction set, the AVX-512 one with its
    // chunks split into recurrences and lane passes, and the vector math differs in
    // width: none of it may change a bit, so a mix renders alike on every CPU.
    const Setting settings[] {
        { "1 m -> 20 m, everything at the top", 48000.0, 2, 2, 1.0f, 20.0f, 1.0f, 1.0f, 10.0f },
        { "10 m -> 1 m, tone -1, 88.2 kHz", 88200.0, 2, 2, 10.0f, 1.0f, 0.7f, -1.0f, -5.0f },
        { "mono -> stereo", 44100.0, 1, 2, 2.0f, 9.0f, 0.3f, 0.5f, 2.0f },
        { "mono -> mono", 48000.0, 1, 1, 15.0f, 2.0f, 0.8f, -0.6f, 0.0f },
    };
    for (const auto& s : settings)
        for (int blockSize : { 64, 517 })
        {
            SCOPED_TRACE (testing::Message() << s.name << ", blocks of " << blockSize);
            const auto reference = render (s, VectorMath::Level::sse2, blockSize, 1.5);
            for (auto level : { VectorMath::Level::avx2, VectorMath::Level::avx512 })
            {
                if (! VectorMath::isAvailable (level))
                {
                    std::printf ("  this CPU has no %s\n", VectorMath::nameOf (level));
                    continue;
                }
                const auto rendered = render (s, level, blockSize, 1.5);
                for (int ch = 0; ch < reference.getNumChannels(); ++ch)
                    ASSERT_TRUE (sameSamples (rendered, ch, reference, ch)) << VectorMath::nameOf (level) << ", channel " << ch;
            }
        }
}

TEST (FastPath, ABlockReusesTheLastTargetsOnlyWhileNothingChanged)
{
    // The processor against its signal path fed freshly made targets in every block:
    // values set between blocks, one of them by the smallest step, and a new rate.
    ProcessorRig rig (2, 2, 44100.0);
    rig.set (ParameterIds::motion, 0.0f); // each block at its own targets, as the reference renders
    SignalPath reference;
    reference.prepare (44100.0);
    const struct
    {
        const char* id;
        float value;
        double rate; // prepare at this rate first, 0 for no
    } steps[] {
        { ParameterIds::distanceOffset, 10.0f, 0 },
        { ParameterIds::distanceOffset, 10.0f, 0 },
        { ParameterIds::deReverb, 0.4f, 0 },
        { ParameterIds::deReverb, 0.4f, 0 },
        { ParameterIds::air, 0.001f, 0 },
        { ParameterIds::air, 0.0f, 0 },
        { ParameterIds::distanceOffset, 10.0f, 48000.0 },
        { ParameterIds::autoGain, 0.0f, 0 },
        { ParameterIds::output, -3.0f, 0 },
        { ParameterIds::output, -3.0f, 96000.0 },
    };
    auto source = noiseBuffer (2, 300, 9);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.id << " = " << step.value << ", rate " << step.rate);
        if (step.rate > 0)
        {
            rig.processor.prepareToPlay (step.rate, 512);
            reference.prepare (step.rate);
        }
        rig.set (step.id, step.value);
        auto processed = source, expected = source;
        rig.render (processed, 300);
        reference.process (expected.getArrayOfWritePointers(), 2, 2, 300, rig.processor.computeMoveTargets());
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (sameSamples (processed, ch, expected, ch)) << "channel " << ch;
    }
}
