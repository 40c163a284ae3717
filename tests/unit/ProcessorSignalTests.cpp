/*
 * Renders seeded noise through prepared rigs and compares the result with the input, with a second
 * rig or with a gain worked out by hand. Most comparisons are bit for bit, so a change that only
 * alters rounding can fail them. Where two renders must agree, they use equal settings and block
 * sizes, which leaves the one difference under test.
 */
#include "ProcessorRig.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillaro;

// deReverb is not set, so the test also relies on its default leaving the signal alone.
TEST (ProcessorSignal, WithoutAMoveOrDeReverbStereoPassesSampleForSample)
{
    // Whatever the tone settings, a still source is the dry signal.
    const struct
    {
        float metres, focus, room, roomCharacter, output;
    } cases[] {
        { 1, 0, 0, 0, 0 },
        { 7.3f, 0.8f, -0.5f, 8, 12 },
        { 20, -1, 1, -5, -24 },
    };
    for (const auto& c : cases)
    {
        ProcessorRig rig (2, 2);
        rig.set (ParameterIds::initialDistance, c.metres);
        // distanceOffset is the end distance, so giving it the start distance means no move.
        rig.set (ParameterIds::distanceOffset, c.metres);
        rig.set (ParameterIds::focus, c.focus);
        rig.set (ParameterIds::room, c.room);
        rig.set (ParameterIds::roomCharacter, c.roomCharacter);
        rig.set (ParameterIds::output, c.output);

        const auto input = noiseBuffer (2, 3000);
        auto buffer = input;
        rig.render (buffer, 512);
        EXPECT_TRUE (sameSamples (buffer, 0, input, 0) && sameSamples (buffer, 1, input, 1)) << c.metres << " m";
    }
}

TEST (ProcessorSignal, MonoOnStereoWithoutAMoveIsTheInputTimesTheWidthNormalisation)
{
    ProcessorRig rig (1, 2);
    // At 1 m to 1 m: diffusion 0.0325491, so the mono spread is 0.314647 and the output
    // width a tenth of it.
    const float outputWidth = 0.1f * (0.0325491f * 0.45f + 0.3f);
    // Comes to 1 / (1 + 0.22 * 0.0314647), about 0.993125. The distances are not set, so this
    // holds only while both default to 1 m.
    const float norm = 1.0f / (1.0f + 0.22f * outputWidth);

    const auto input = noiseBuffer (1, 2000);
    // Processing is in place, so the buffer has the two output channels although only the first
    // carries input.
    juce::AudioBuffer<float> buffer (2, 2000);
    buffer.copyFrom (0, 0, input, 0, 0, 2000);
    buffer.copyFrom (1, 0, noiseBuffer (1, 2000, 99), 0, 0, 2000); // whatever the host left there
    rig.render (buffer, 256);

    EXPECT_TRUE (sameSamples (buffer, 0, buffer, 1));
    // A tolerance rather than equality, because the gain is rebuilt here from a rounded diffusion
    // value.
    for (int n = 0; n < 2000; ++n)
        ASSERT_NEAR (buffer.getSample (0, n), input.getSample (0, n) * norm, 1.0e-6f) << n;
}

TEST (ProcessorSignal, MonoInputIgnoresWhateverTheHostLeftInTheSecondChannel)
{
    juce::AudioBuffer<float> results[2];
    // The seeds double as indices: 5 fills results[0] and 6 fills results[1]. A new rig for each
    // keeps state from carrying over.
    for (unsigned garbage : { 5u, 6u })
    {
        ProcessorRig rig (1, 2);
        rig.set (ParameterIds::initialDistance, 2.0f);
        rig.set (ParameterIds::distanceOffset, 14.0f);
        rig.set (ParameterIds::deReverb, 0.3f);
        auto buffer = noiseBuffer (2, 4000, garbage);
        // Replaces channel 0 with the same seed 1 noise in both runs, so only the second channel
        // differs between them.
        buffer.copyFrom (0, 0, noiseBuffer (1, 4000), 0, 0, 4000);
        rig.render (buffer, 480);
        results[garbage - 5] = buffer;
    }
    EXPECT_TRUE (sameSamples (results[0], 0, results[1], 0));
    EXPECT_TRUE (sameSamples (results[0], 1, results[1], 1));
    // Shows that the second channel was really rendered and is not just a copy of the first.
    EXPECT_FALSE (sameSamples (results[0], 0, results[0], 1)) << "a far move spreads the two channels";
}

TEST (ProcessorSignal, MonoToMonoRendersLikeTheLeftOfAnIdenticalStereoPair)
{
    // A move nearer has no spread and no widening; with auto gain off nothing is shared
    // between the channels, so the left of a stereo pair of equal channels is the mono result.
    const auto configure = [] (ProcessorRig& rig)
    {
        rig.set (ParameterIds::initialDistance, 12.0f);
        rig.set (ParameterIds::distanceOffset, 0.5f);
        rig.set (ParameterIds::deReverb, 0.6f);
        rig.set (ParameterIds::autoGain, 0.0f);
    };
    ProcessorRig mono (1, 1), stereo (2, 2);
    configure (mono);
    configure (stereo);

    const auto input = noiseBuffer (1, 6000);
    auto monoBuffer = input;
    juce::AudioBuffer<float> stereoBuffer (2, 6000);
    stereoBuffer.copyFrom (0, 0, input, 0, 0, 6000);
    stereoBuffer.copyFrom (1, 0, input, 0, 0, 6000);
    // 333 does not divide 6000, so the render ends with a short block of 6 samples after 18 full
    // ones.
    mono.render (monoBuffer, 333);
    stereo.render (stereoBuffer, 333);

    EXPECT_TRUE (sameSamples (monoBuffer, 0, stereoBuffer, 0));
    // Without this, two processors that both passed their input through would satisfy the test.
    EXPECT_FALSE (sameSamples (monoBuffer, 0, input, 0));
}

TEST (ProcessorSignal, ReleasingResourcesKeepsEverything)
{
    ProcessorRig kept (2, 2), released (2, 2);
    for (auto* rig : { &kept, &released })
    {
        rig->set (ParameterIds::initialDistance, 1.0f);
        rig->set (ParameterIds::distanceOffset, 9.0f);
    }
    auto a = noiseBuffer (2, 2048), b = a;
    // These blocks are twice the 512 samples announced at preparation.
    kept.render (a, 1024);
    released.render (b, 1024);
    // No prepareToPlay follows, so the next buffer matches only if both the preparation and the
    // signal history of the first one survive the release.
    released.processor.releaseResources();
    auto c = noiseBuffer (2, 2048, 4), d = c;
    kept.render (c, 512);
    released.render (d, 512);
    EXPECT_TRUE (sameSamples (c, 0, d, 0) && sameSamples (c, 1, d, 1));
}

TEST (ProcessorSignal, ABlockBeforePreparationPassesUnchanged)
{
    // A host that skips preparation gets its audio back rather than a crash.
    ProcessorRig rig (2, 2, 48000.0, false);
    // A move that a prepared processor would render audibly, so the unchanged output comes from
    // the skipped preparation and not from neutral settings.
    rig.set (ParameterIds::distanceOffset, 10.0f);
    const auto input = noiseBuffer (2, 1024);
    auto buffer = input;
    rig.render (buffer, 512);
    EXPECT_TRUE (sameSamples (buffer, 0, input, 0) && sameSamples (buffer, 1, input, 1));
}
