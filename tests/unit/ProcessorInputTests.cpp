/*
 * Feeds the processor and its InputGuard with samples that no ordinary signal contains, and with
 * the same sound at different times, and checks what comes out. The guard is first tested by
 * itself with edge values; then whole renders show that a bad sample acts exactly like its
 * replacement, that the output stays finite at extreme settings, and that the ring's write
 * position does not alter the sound. Renders work in place on a buffer with as many channels as
 * the layout has outputs. A new ProcessorRig is made wherever a render must not inherit state from
 * an earlier one.
 */
#include "ProcessorRig.h"
#include "dsp/InputGuard.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
// Channel counts of a bus arrangement. None of the layouts below has more inputs than outputs, so
// a buffer sized by the outputs also has room for the input.
struct Layout
{
    int inputs, outputs;
};
constexpr Layout layouts[] { { 2, 2 }, { 1, 2 }, { 1, 1 } };

// Base 1 m, Move 10 m, DeReverb 0.5: the conditioning, the ring and every stage run.
void placeFar (ProcessorRig& rig)
{
    rig.set (ParameterIds::initialDistance, 1.0f);
    rig.set (ParameterIds::distanceOffset, 10.0f);
    rig.set (ParameterIds::deReverb, 0.5f);
}

// A full set of continuous controls, filled by position in the tables below, so the order of the
// members must not change without the rows. Motion, Space, Auto Gain and Sync are not among them
// and stay as the rig leaves them.
struct Controls
{
    float base, move, focus, air, room, detail, character, deReverb, transient, density, output;

    void applyTo (ProcessorRig& rig) const
    {
        rig.set (ParameterIds::initialDistance, base);
        rig.set (ParameterIds::distanceOffset, move);
        rig.set (ParameterIds::focus, focus);
        rig.set (ParameterIds::air, air);
        rig.set (ParameterIds::room, room);
        rig.set (ParameterIds::detail, detail);
        rig.set (ParameterIds::roomCharacter, character);
        rig.set (ParameterIds::deReverb, deReverb);
        rig.set (ParameterIds::transientBlur, transient);
        rig.set (ParameterIds::density, density);
        rig.set (ParameterIds::output, output);
    }
};

juce::AudioBuffer<float> tone (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The phase moves by one radian per channel, so the channels carry different samples and a
    // mix-up between them would show.
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
            buffer.setSample (ch, n, 0.5f * std::sin (0.0575f * (float) n + (float) ch));
    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (ch, n)))
                return false;
    return true;
}

// Takes the buffer by value and renders into that copy, so the caller's input stays as it was. The
// new rig gives each call the same starting state, without which two renders could not be compared
// sample by sample.
juce::AudioBuffer<float> renderFar (const Layout& layout, juce::AudioBuffer<float> buffer, int blockSize)
{
    ProcessorRig rig (layout.inputs, layout.outputs);
    placeFar (rig);
    rig.render (buffer, blockSize);
    return buffer;
}
} // namespace

TEST (ProcessorInput, TheGuardPassesSignalsAndReplacesTheRestAtTheEdges)
{
    const float bound = InputGuard::largestSample;
    const float smallest = std::numeric_limits<float>::min();
    const float largest = std::numeric_limits<float>::max();
    const float infinity = std::numeric_limits<float>::infinity();
    // The rules in this table: values up to the bound pass with their sign, and larger finite ones
    // are held at the bound. Values below the smallest normal float become a zero that keeps its
    // sign, so -1.0e-40 gives -0. Infinities and NaNs of either sign become +0.
    const struct
    {
        float in, out;
    } cases[] {
        { 0.5f, 0.5f },
        { -0.75f, -0.75f },
        { 0.0f, 0.0f },
        { -0.0f, -0.0f },
        { smallest, smallest },
        { -smallest, -smallest },
        { 1.0e-40f, 0.0f },
        { -1.0e-40f, -0.0f },
        { bound, bound },
        { -bound, -bound },
        { std::nextafter (bound, infinity), bound },
        { -largest, -bound },
        { largest, bound },
        { infinity, 0.0f },
        { -infinity, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { -std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::signaling_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        const float out = InputGuard::guard (c.in);
        EXPECT_EQ (out, c.out) << c.in;
        // The sign needs its own check because 0 and -0 compare as equal.
        EXPECT_EQ (std::signbit (out), std::signbit (c.out)) << c.in;
    }

    // The block version, which the compiler vectorises, gives the same as one at a time.
    std::vector<float> block;
    for (const auto& c : cases)
        block.push_back (c.in);
    // Works in place. The 18 cases are not a multiple of four or eight, so a vectorised loop also
    // has a remainder to deal with.
    InputGuard::process (block.data(), static_cast<int> (block.size()));
    for (size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ (std::memcmp (&block[i], &cases[i].out, sizeof (float)), 0) << cases[i].in;
}

TEST (ProcessorInput, SamplesThatAreNotASignalRenderAsTheirReplacement)
{
    const float bound = InputGuard::largestSample;
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float bad, replacement;
    } samples[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "+Inf", infinity, 0.0f },
        { "-Inf", -infinity, 0.0f },
        { "+1e30", 1.0e30f, bound },
        { "-1e30", -1.0e30f, -bound },
        { "denormal", 1.0e-40f, 0.0f },
    };
    // The positions below are 1024, where the third block begins, and 1325, which is 301 samples
    // into it. The two blocks before them let the stages fill with the tone first.
    const int blockSize = 512;
    // At a block's first sample and inside a block.
    for (int at : { 2 * blockSize, 2 * blockSize + 301 })
        for (const auto& layout : layouts)
            for (int channel = 0; channel < layout.inputs; ++channel)
                for (const auto& s : samples)
                {
                    SCOPED_TRACE (testing::Message() << s.name << " at " << at << " in channel " << channel << ", "
                                                     << layout.inputs << " -> " << layout.outputs);
                    // In the layout with one input and two outputs the second channel is filled as
                    // well, but only input channels receive the bad sample.
                    auto bad = tone (layout.outputs, 9600);
                    auto replaced = bad;
                    bad.setSample (channel, at, s.bad);
                    replaced.setSample (channel, at, s.replacement);

                    const auto fromBad = renderFar (layout, bad, blockSize);
                    const auto fromReplaced = renderFar (layout, replaced, blockSize);
                    // Comparing the whole render, and not only the samples near the bad one, shows
                    // that nothing of it stays behind in the ring or in a filter.
                    ASSERT_TRUE (allFinite (fromBad));
                    for (int ch = 0; ch < layout.outputs; ++ch)
                        ASSERT_TRUE (sameSamples (fromBad, ch, fromReplaced, ch)) << "output channel " << ch;
                }
}

TEST (ProcessorInput, AnyBitPatternAtAnySettingGivesFiniteOutput)
{
    // Every float there is, NaNs and infinities included, and the loudest finite input
    // held for a whole second, through the extremes of every control.
    const Controls settings[] {
        { 1, 20, 1, 1, 1, 1, 10, 1, 1, 1, 24 },
        { 20, 0, -1, -1, -1, -1, -5, 1, -1, -1, 24 },
        { 0, 20, -1, 1, -1, 1, -5, 0, 1, -1, 24 },
        { 10, 1, 1, -1, 1, -1, 10, 0.5f, -1, 1, 24 },
    };
    // One generator with a fixed seed runs on through the layouts and settings, so each
    // combination gets different bits but a repeated run gets the same ones.
    std::mt19937 random (3);
    for (const auto& layout : layouts)
        for (const auto& s : settings)
        {
            ProcessorRig rig (layout.inputs, layout.outputs);
            s.applyTo (rig);

            juce::AudioBuffer<float> garbage (layout.outputs, 24000);
            for (int ch = 0; ch < layout.outputs; ++ch)
                for (int n = 0; n < garbage.getNumSamples(); ++n)
                {
                    // Copying the bits makes each 32-bit pattern equally likely. One in 256 has
                    // all exponent bits set, so about 94 of the 24000 samples in a channel are
                    // infinities or NaNs.
                    const auto bits = static_cast<std::uint32_t> (random());
                    float value;
                    std::memcpy (&value, &bits, sizeof value);
                    garbage.setSample (ch, n, value);
                }
            rig.render (garbage, 256);
            ASSERT_TRUE (allFinite (garbage)) << "random bits, " << s.base << " -> " << s.move;

            juce::AudioBuffer<float> loudest (layout.outputs, 48000);
            for (int ch = 0; ch < layout.outputs; ++ch)
                for (int n = 0; n < loudest.getNumSamples(); ++n)
                    loudest.setSample (ch, n, (n / 7 + ch) % 2 == 0 ? 1.0e38f : -InputGuard::largestSample);
            // The same rig goes on from the random bits, so the loud signal meets whatever state
            // they left. It changes sign every 7 samples, with neighbouring channels opposite, and
            // its 1.0e38 lies above the guard's bound while the negative half sits exactly on it.
            rig.render (loudest, 256);
            ASSERT_TRUE (allFinite (loudest)) << "loudest input, " << s.base << " -> " << s.move;
        }
}

TEST (ProcessorInput, TheSameSoundRendersTheSameWhereverTheRingStands)
{
    // After six seconds of silence every smoothed value has settled, so a sound that
    // follows renders the same whatever else came before, unless where the ring's write
    // position stands changes the reads. The extra silences put it at other places, some
    // not a whole number of blocks on, one more than half the ring away.
    const Controls settings[] {
        { 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 10, 1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0 },
        { 0, 20, 0.4f, -1, 0.3f, 0, 6, 1, 0.7f, 1, 0 },
        { 3, 17.37f, 0, 0.8f, 0, -0.5f, 0, 0, -1, -0.6f, 6 },
    };
    // Six seconds at 48 kHz. This is 562 blocks of 512 samples and 256 more, so even without extra
    // silence the sound begins in the middle of a block; one extra sample moves it to 257, and 512
    // extra bring it back to 256.
    const int settled = 6 * 48000;
    const int soundLength = 12000;
    for (const auto& layout : layouts)
        for (const auto& s : settings)
        {
            // Declared inside both loops, so each layout and setting has its own reference.
            juce::AudioBuffer<float> reference;
            for (int extra : { 0, 1, 37, 512, 24013, 47999 })
            {
                SCOPED_TRACE (testing::Message() << s.base << " -> " << s.move << ", " << layout.inputs << " -> "
                                                 << layout.outputs << ", " << extra << " more samples of silence");
                // A fresh rig for each length of silence, so the lead is the only thing that
                // differs between the renders.
                ProcessorRig rig (layout.inputs, layout.outputs);
                s.applyTo (rig);

                const int lead = settled + extra;
                juce::AudioBuffer<float> buffer (layout.outputs, lead + soundLength);
                buffer.clear();
                // The same arguments each time, as the comparison needs the same noise in each
                // render.
                const auto sound = noiseBuffer (layout.outputs, soundLength, 21);
                for (int ch = 0; ch < layout.outputs; ++ch)
                    buffer.copyFrom (ch, lead, sound, ch, 0, soundLength);
                rig.render (buffer, 512);

                // Only the part from the sound's start is kept, so that renders with leads of
                // different length line up sample by sample.
                juce::AudioBuffer<float> heard (layout.outputs, soundLength);
                for (int ch = 0; ch < layout.outputs; ++ch)
                    heard.copyFrom (ch, 0, buffer, ch, lead, soundLength);
                // Empty only on the first pass, the one without extra silence; that render becomes
                // the reference and the later ones are compared with it.
                if (reference.getNumSamples() == 0)
                {
                    reference = heard;
                    continue;
                }
                // The match has to be exact: a read position that rounded differently at another
                // place in the ring would fail here even if the difference could not be heard.
                for (int ch = 0; ch < layout.outputs; ++ch)
                    ASSERT_TRUE (sameSamples (heard, ch, reference, ch)) << "channel " << ch;
            }
        }
}
