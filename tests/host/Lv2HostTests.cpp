// The LV2 bundle through the framework's LV2 hosting (lilv), as an LV2 host drives
// it: parameters as patch messages, the block sizes the host chooses, and the state
// saved and restored through the plug-in's state interface.
#include "HostedPlugins.h"
#include "render/ToolRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Shared by the test signal, the plug-in and the WAV file, so both render paths run at one rate.
constexpr double rate = 48000.0;

using Values = std::vector<std::pair<juce::String, float>>;

// Tone bursts over low noise, a different tone per channel, with silence before them.
juce::AudioBuffer<float> makeInput (double leadingSilenceSeconds)
{
    // 0.35 s gives 16800 silent samples, followed by 57600 samples of signal.
    const int silence = (int) (leadingSilenceSeconds * rate);
    juce::AudioBuffer<float> buffer (2, silence + (int) (1.2 * rate));
    // A new AudioBuffer's samples are not initialised, and the loop below writes only after the
    // silence.
    buffer.clear();
    // The fixed seed makes the signal the same on each run. The sequence runs on from one channel
    // into the next, so the channels get different noise.
    juce::Random random (99);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples() - silence; ++i)
        {
            const double t = i / rate;
            // The tone sounds for the first 150 ms of each 300 ms, at 220 Hz in channel 0 and 440
            // Hz in channel 1. The noise goes on between bursts, within about 0.01 of zero.
            const double tone =
                std::fmod (t, 0.3) < 0.15 ? 0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (ch + 1) * t) : 0.0;
            buffer.setSample (ch, silence + i, (float) tone + 0.02f * (random.nextFloat() - 0.5f));
        }
    return buffer;
}

// Runs the whole input through an instance the caller has already set up, so a test can go on to
// read that instance's state.
juce::AudioBuffer<float> renderThroughLv2 (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                           int blockSize)
{
    plugin.prepareToPlay (rate, blockSize);
    // Processing is in place, so work on a copy: the tests render the same input several times.
    auto buffer = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 57600 samples in blocks of 1000 leave 600 for the end.
        const int count = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // This buffer refers to the samples of the larger one rather than copying them, so the
        // output lands directly in the result.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, count);
        plugin.processBlock (block, midi);
    }
    plugin.releaseResources();
    return buffer;
}

// Starts from a fresh instance for each render, so nothing carries over from an earlier one. If
// loading fails, the empty buffer it returns makes the later comparison fail on size instead of
// dereferencing null.
juce::AudioBuffer<float> renderThroughLv2 (const Values& values, const juce::AudioBuffer<float>& input, int blockSize)
{
    auto plugin = HostedPlugins::loadLv2 (rate, blockSize);
    EXPECT_NE (plugin, nullptr);
    if (plugin == nullptr)
        return {};
    HostedPlugins::setPlainValues (*plugin, values);
    return renderThroughLv2 (*plugin, input, blockSize);
}

// quillaro-render with the same values as options, the file's length kept.
juce::AudioBuffer<float> renderWithTheRenderer (const juce::StringArray& options, const juce::AudioBuffer<float>& input,
                                                int blockSize)
{
    const auto folder = juce::File::createTempFile ("lv2-compare");
    folder.createDirectory();
    const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");
    {
        // The writer must be destroyed before the renderer runs, since that completes the WAV
        // header and closes the file; the enclosing braces see to it. At 32 bits JUCE writes float
        // samples, so the input reaches the renderer without rounding.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (in), rate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }
    auto arguments = options;
    // Without a tail the output is as long as the input, which the sample-by-sample comparison
    // needs.
    arguments.addArray ({ "--tail", "0", "--block", juce::String (blockSize), in.getFullPathName(), out.getFullPathName() });
    const auto run = ToolRunner::run (arguments);
    EXPECT_EQ (run.exitStatus, 0) << run.standardError;

    juce::AudioBuffer<float> result;
    // If the output cannot be read, the result stays empty and the comparison reports a size
    // mismatch. The reader goes out of scope before the folder is deleted.
    if (std::unique_ptr<juce::AudioFormatReader> reader {
            juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (out), true) })
    {
        result.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result, 0, result.getNumSamples(), 0, true, true);
    }
    folder.deleteRecursively();
    return result;
}

// Bit for bit, or where the first difference is and how large the largest one is.
::testing::AssertionResult identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Sizes are compared first because the loops below index both buffers by the first one's
    // dimensions.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << a.getNumChannels() << "x" << a.getNumSamples() << " against "
                                             << b.getNumChannels() << "x" << b.getNumSamples() << " samples";
    int differing = 0, first = -1;
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
            {
                // Channels are scanned one after the other, so a later channel may differ earlier
                // in time: differences at 900 in channel 0 and 40 in channel 1 report 40. Minus
                // one means none found yet.
                first = first < 0 ? i : juce::jmin (first, i);
                ++differing;
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " samples differ, the first at " << first << ", by up to " << largest;
}

// The same six settings as placementOptions below, in plain units; a change to one list must be
// made in the other, or the two renders no longer match.
const Values placement { { "Base Distance", 2.0f }, { "Move", 11.0f },    { "Room", 0.3f },
                         { "Focus", -0.25f },       { "DeReverb", 0.3f }, { "Output", -3.0f } };
const juce::StringArray placementOptions { "--base",  "2",     "--move",     "11",  "--room",      "0.3",
                                           "--focus", "-0.25", "--dereverb", "0.3", "--output-db", "-3" };
} // namespace

TEST (Lv2Host, RendersBitForBitWhatTheRendererRenders)
{
    const auto input = makeInput (0.0);
    const auto expected = renderWithTheRenderer (placementOptions, input, 512);
    // Guards against a comparison that passes on silence, and stops here if the renderer produced
    // no output.
    ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);

    // The same block size, then sizes a host may pick: the result does not depend on them.
    for (const int hostBlock : { 512, 1000, 64 })
    {
        SCOPED_TRACE ("LV2 host block " + juce::String (hostBlock));
        EXPECT_TRUE (identical (renderThroughLv2 (placement, input, hostBlock), expected));
    }
}

TEST (Lv2Host, LeadingSilenceRendersAlikeWhenBothSidesHaveIt)
{
    // A host that starts playing before the sound does: both see the same silence first.
    const auto input = makeInput (0.35);
    // The block sizes differ on purpose. The sound starts at sample 16800, which is 160 samples
    // into a block of 256 but 416 into a block of 512, so the result must not depend on where in a
    // block it begins.
    EXPECT_TRUE (identical (renderThroughLv2 (placement, input, 256), renderWithTheRenderer (placementOptions, input, 512)));
}

TEST (Lv2Host, AStateSavedThroughTheStateInterfaceRestoresTheParametersAndTheSound)
{
    const auto input = makeInput (0.0);
    auto first = HostedPlugins::loadLv2 (rate, 512);
    ASSERT_NE (first, nullptr);
    HostedPlugins::setPlainValues (*first,
                                   { { "Base Distance", 6.0f },
                                     { "Move", 1.5f },
                                     { "DeReverb", 0.6f },
                                     { "Room Character", -2.5f },
                                     { "Auto Gain", 0.0f },
                                     { "Output", 2.0f } });
    // A host hands parameter changes over while it runs the plug-in.
    const auto firstSound = renderThroughLv2 (*first, input, 512);

    // Saved after the render, when the parameter changes have been handed to the plug-in.
    juce::MemoryBlock state;
    first->getStateInformation (state);
    // The state is what the plug-in stored through its state interface, as lilv writes it.
    EXPECT_TRUE (state.toString().contains (juce::String (QUILLARO_LV2_URI) + ":StateString")) << state.toString();

    auto second = HostedPlugins::loadLv2 (rate, 512);
    ASSERT_NE (second, nullptr);
    // The second instance gets no values set by hand, so whatever matches the first came from the
    // state or was a default.
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto secondSound = renderThroughLv2 (*second, input, 512);

    // The names include parameters this test never set, which must come through the restore
    // unchanged as well.
    for (const auto* name : { "Move", "Base Distance", "Focus", "Air", "Room", "Detail", "Room Character", "DeReverb",
                              "Transient", "Density", "Auto Gain", "Output" })
        EXPECT_NEAR (HostedPlugins::findParameter (*second, name)->getValue(),
                     HostedPlugins::findParameter (*first, name)->getValue(), 1.0e-6f)
            << name;
    // Checks against the number that was set, 1.5 / 20 = 0.075, because comparing the instances
    // with each other would also pass if both held the same wrong value.
    EXPECT_NEAR (HostedPlugins::findParameter (*second, "Move")->getValue(), 1.5f / 20.0f, 1.0e-6f);
    EXPECT_TRUE (identical (secondSound, firstSound));
}
