// The renderer as a user runs it: files in, files out, exit statuses, messages.
#include "FileRenderer.h"
#include "RenderToolFixture.h"
#include "processor/ParameterTable.h"
#include "processor/QuillaroAudioProcessor.h"

#include <csignal>
#include <limits>
#include <thread>

using namespace quillaro;

namespace
{
// Runs the quillaro-render program on real files and judges it by its exit status, its two output
// streams and the files it leaves. A typical test writes an input into the fixture's folder,
// builds an argument list, runs the tool through renderOk or ToolRunner, and reads the result
// back. Expected audio comes from a second path, either the processor driven directly or another
// run whose settings should be equivalent, and the two are compared with expectIdentical. Tests
// about failure and interruption also compare the folder's listing, so a leftover file shows up.
constexpr double rate = RenderToolFixture::rate;

// GoogleTest takes the suite name from the class, so an empty subclass gives these tests their own
// name while the helpers stay in the shared fixture.
class RenderTool : public RenderToolFixture
{
};

// Root mean square over all channels together, from frame start for count frames. The range must
// lie inside the buffer and must not be empty, because the sum is divided by count times the
// number of channels.
float rms (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    // Summed in double so that thousands of small squares do not lose precision against a growing
    // total.
    double sum = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = start; i < start + count; ++i)
            sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return (float) std::sqrt (sum / (count * buffer.getNumChannels()));
}
} // namespace

TEST_F (RenderTool, MatchesTheProcessorSampleForSampleInEveryLayout)
{
    // The second row is the only one where the output has more channels than the input, and the
    // only one that needs a flag to get there.
    const struct
    {
        int inputChannels;
        bool monoToStereo;
        int outputChannels;
    } layouts[] { { 1, false, 1 }, { 1, true, 2 }, { 2, false, 2 } };

    // These values must mirror the flags in the argument list below, one for one: distanceOffset 9
    // is --move 9, and autoGain 0 is --auto-gain off. A change on one side alone makes the
    // comparison fail.
    const AudioFixtures::Values values {
        { "initialDistance", 2.0f }, { "distanceOffset", 9.0f }, { "room", 0.3f }, { "focus", -0.25f }, { "autoGain", 0.0f }
    };
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (juce::String (layout.inputChannels) + " -> " + juce::String (layout.outputChannels));
        const auto input = writeInput ("in.wav", layout.inputChannels, 0.8);
        juce::StringArray arguments { "--base",  "2",     "--move",      "9",   "--room", "0.3",
                                      "--focus", "-0.25", "--auto-gain", "off", "--tail", "0.25" };
        // Without this flag a mono input gives a mono output, which is the first row.
        if (layout.monoToStereo)
            arguments.add ("--mono-to-stereo");
        arguments.addArray ({ input.getFullPathName(), path ("out.wav") });

        const auto rendered = renderOk (arguments);
        // The reference skips the tool altogether. Its tail is given in frames, 0.25 * 48000 =
        // 12000, to match the --tail 0.25 seconds, so both buffers have the same length.
        const auto expected = AudioFixtures::renderWithProcessor (values, AudioFixtures::read (input).buffer,
                                                                  layout.outputChannels, rate, 512, (int) (0.25 * rate));
        expectIdentical (rendered, expected);
    }
}

TEST_F (RenderTool, SamplesThatAreNotFiniteAreReportedAndRenderedAsSilence)
{
    auto signal = AudioFixtures::makeSignal (2, (int) (0.8 * rate), rate);
    // Copied before the bad values go in, so the two signals differ at exactly three samples,
    // which the loop below sets to zero here.
    auto clean = signal;
    // Channels count from zero in the buffer but from one in the tool's message, so index 1 is
    // reported as channel 2. The frame number stays zero-based: 12000 / 48000 gives the 0.250000 s
    // expected below.
    signal.setSample (1, 12000, std::numeric_limits<float>::quiet_NaN());
    signal.setSample (0, 20000, std::numeric_limits<float>::infinity());
    signal.setSample (1, 20001, -std::numeric_limits<float>::infinity());
    for (const auto& [channel, frame] : { std::pair { 1, 12000 }, { 0, 20000 }, { 1, 20001 } })
        clean.setSample (channel, frame, 0.0f);
    // Written with 32 bits, which a WAV file stores as floating point. An integer format could not
    // carry NaN or infinity into the tool.
    AudioFixtures::write (file ("bad.wav"), signal, rate, 32);
    AudioFixtures::write (file ("clean.wav"), clean, rate, 32);

    const juce::StringArray settings { "--base", "1", "--move", "10", "--dereverb", "0.5", "--tail", "0.2" };
    auto quietBad = settings;
    // With -q the progress display is off, yet the warning about bad samples must still reach
    // standard error.
    quietBad.addArray ({ "-q", path ("bad.wav"), path ("bad-out.wav") });
    const auto run = ToolRunner::run (quietBad);
    EXPECT_EQ (run.exitStatus, 0) << run.standardError;
    // One NaN and two infinities make three, counted over both channels.
    EXPECT_TRUE (run.standardError.contains ("3 input samples were not finite")) << run.standardError;
    EXPECT_TRUE (run.standardError.contains ("the first is sample 12000 (0.250000 s) of channel 2")) << run.standardError;

    auto fromClean = settings;
    fromClean.addArray ({ path ("clean.wav"), path ("clean-out.wav") });
    const auto cleanRun = ToolRunner::run (fromClean);
    // The control run shows that the warning depends on the samples and is not printed for every
    // input.
    EXPECT_FALSE (cleanRun.standardError.contains ("not finite")) << cleanRun.standardError;
    expectIdentical (AudioFixtures::read (file ("bad-out.wav")).buffer, AudioFixtures::read (file ("clean-out.wav")).buffer);
}

TEST_F (RenderTool, BlockSizeDoesNotChangeTheResultWhileParametersAreConstant)
{
    const auto input = writeInput ("in.wav", 2, 1.0);
    // No setting changes during the render, which is the condition for equal results.
    const juce::StringArray settings { "--base", "1", "--move", "12", "--room", "0.5", "--dereverb", "0.4" };

    auto small = settings, large = settings;
    // The input's 48000 frames divide into exactly 750 blocks of 64, while 4096 fits 11 times and
    // leaves 2944, so the large size also exercises a last block that is not full.
    small.addArray ({ "--block", "64", input.getFullPathName(), path ("small.wav") });
    large.addArray ({ "--block", "4096", input.getFullPathName(), path ("large.wav") });
    expectIdentical (renderOk (small), renderOk (large));
}

TEST_F (RenderTool, SavedStateRendersLikeTheSameValuesGivenAsFlags)
{
    QuillaroAudioProcessor saved;
    const std::pair<const char*, float> values[] {
        { "initialDistance", 3.0f }, { "distanceOffset", 14.5f }, { "air", 0.4f }, { "roomCharacter", 2.5f }, { "output", -6.0f }
    };
    for (const auto& [id, value] : values)
    {
        auto* parameter = saved.parameters.getParameter (id);
        // The host interface takes normalised values from 0 to 1, so the real value, such as 14.5,
        // is converted through the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    // The bytes go to disk exactly as the processor hands them over, with no wrapping, so --state
    // reads the same data a host would store.
    ASSERT_TRUE (file ("saved.state").replaceWithData (state.getData(), state.getSize()));

    const auto input = writeInput ("in.wav", 2, 0.6).getFullPathName();
    const auto fromState = renderOk ({ "--state", path ("saved.state"), input, path ("state.wav") });
    // Each flag here stands for one entry of the values table above. Parameters missing from both
    // lists keep their defaults on both sides.
    const auto fromFlags = renderOk ({ "--base", "3", "--move", "14.5", "--air", "0.4", "--character", "2.5", "--output-db", "-6",
                                       input, path ("flags.wav") });
    expectIdentical (fromState, fromFlags);

    // Flags after the state override it; flags before it are overridden.
    const auto overridden =
        renderOk ({ "--move", "2", "--state", path ("saved.state"), "--output-db", "3", input, path ("o.wav") });
    // The state's 14.5 wins over the earlier --move 2, and the later --output-db 3 wins over the
    // state's -6. The remaining values come from the state unchanged.
    const auto asFlags = renderOk (
        { "--base", "3", "--move", "14.5", "--air", "0.4", "--character", "2.5", "--output-db", "3", input, path ("f.wav") });
    expectIdentical (overridden, asFlags);
}

TEST_F (RenderTool, AStateWithValuesThatAreNotNumbersRendersWithTheDefaultsInstead)
{
    // A state block as a damaged project would hold it: Move, DeReverb and Output read nan.
    juce::String xml ("<PARAMETERS stateVersion=\"2\">");
    // The values are kept as text so that the word nan reaches the file as it is, without passing
    // through a parameter that might alter it.
    for (const auto& [id, value] : { std::pair { "initialDistance", "3" },
                                     { "distanceOffset", "nan" },
                                     { "deReverb", "nan" },
                                     { "output", "nan" },
                                     { "air", "0.4" } })
        xml << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    xml << "</PARAMETERS>";
    juce::MemoryBlock state;
    // Wraps the XML in the framework's binary form, so the damage lies in the values alone and the
    // container itself is well formed.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), state);
    ASSERT_TRUE (file ("damaged.state").replaceWithData (state.getData(), state.getSize()));

    const auto input = writeInput ("in.wav", 2, 0.6).getFullPathName();
    // The render must succeed: renderOk is used here, not a check for an error, because unreadable
    // values fall back one by one instead of spoiling the whole state.
    const auto fromState = renderOk ({ "--state", path ("damaged.state"), input, path ("state.wav") });
    // Saved before Space existed, the state plays in Reflections Only, as it did then.
    const auto fromDefaults =
        renderOk ({ "--base", "3", "--move", "1", "--air", "0.4", "--space", "0", input, path ("defaults.wav") });
    // Equality shows two things: the nan entries act like the defaults, such as Move 1, and the
    // good ones, 3 and 0.4, are still used.
    expectIdentical (fromState, fromDefaults);
}

TEST_F (RenderTool, BadInputGivesAClearMessageAndLeavesNoOutput)
{
    // Kept as a file object because its content is compared again after the last case.
    const auto mono = writeInput ("mono.wav", 1, 0.2);
    writeInput ("three.wav", 3, 0.2);
    // A valid WAV header with no frames, which must be told apart from a file that cannot be read.
    AudioFixtures::write (file ("empty.wav"), juce::AudioBuffer<float> (1, 0), rate, 16);
    file ("text.wav").replaceWithText ("this is not audio");
    file ("bad.state").replaceWithText ("not a saved state");
    {
        // A saved state whose first closing quote became the lead byte of a two-byte
        // sequence: malformed UTF-8, which the framework's XML reader reads past the end of.
        juce::MemoryBlock state;
        QuillaroAudioProcessor().getStateInformation (state);
        // The framework's binary form starts with eight bytes, a marker and a length, and the XML
        // text follows them.
        auto* text = static_cast<char*> (state.getData()) + 8;
        // Finds the quote that opens the first attribute value; the search on the next line starts
        // one character later and so finds the one that closes it.
        const auto quote = juce::String (juce::CharPointer_UTF8 (text)).indexOfChar ('"');
        // The character index serves as a byte offset, which works because the text up to that
        // point is plain ASCII, one byte per character.
        text[juce::String (juce::CharPointer_UTF8 (text)).indexOfChar (quote + 1, '"')] = static_cast<char> (0xC3);
        ASSERT_TRUE (file ("not-utf8.state").replaceWithData (state.getData(), state.getSize()));
    }
    // Two cases name the input as the output as well, so its content is recorded to prove that
    // neither touched it.
    const auto monoBefore = mono.loadFileAsString();

    // Status 2 marks a command line that cannot be accepted as written, such as an unknown option
    // or a value out of range. Status 1 marks a well-formed command that fails on its files:
    // missing, unreadable, empty, malformed or not writable.
    const struct
    {
        juce::StringArray arguments;
        const char* message;
        int exitStatus;
    } cases[] {
        { { path ("missing.wav"), path ("out.wav") }, "input file not found", 1 },
        { { path ("text.wav"), path ("out.wav") }, "cannot read", 1 },
        { { path ("three.wav"), path ("out.wav") }, "has 3 channels", 1 },
        { { path ("empty.wav"), path ("out.wav") }, "is empty", 1 },
        { { path ("mono.wav"), path ("mono.wav") }, "would overwrite the input", 2 },
        { { path ("mono.wav"), folder.getFullPathName() + "/./mono.wav" }, "would overwrite the input", 2 },
        { { "--frobnicate", path ("mono.wav"), path ("out.wav") }, "unknown option '--frobnicate'", 2 },
        { { "--state", path ("bad.state"), path ("mono.wav"), path ("out.wav") }, "malformed state file", 1 },
        { { "--state", path ("not-utf8.state"), path ("mono.wav"), path ("out.wav") }, "malformed state file", 1 },
        { { "--state", path ("none.state"), path ("mono.wav"), path ("out.wav") }, "state file not found", 1 },
        { { "--focus", "1.5", path ("mono.wav"), path ("out.wav") }, "Focus (focus) accepts -1 to 1 in steps of 0.001", 2 },
        { { "--set", "output=30", path ("mono.wav"), path ("out.wav") }, "Output (output) accepts -24 to 24", 2 },
        { { "--move", "far", path ("mono.wav"), path ("out.wav") }, "--move expects a number", 2 },
        { { "--auto-gain", "maybe", path ("mono.wav"), path ("out.wav") }, "--auto-gain expects on or off", 2 },
        { { "--set", "loudness=1", path ("mono.wav"), path ("out.wav") }, "unknown parameter ID 'loudness'", 2 },
        { { "--block", "0", path ("mono.wav"), path ("out.wav") }, "--block expects a whole number", 2 },
        { { "--bits", "32", path ("mono.wav"), path ("out.flac") }, "FLAC output takes --bits 16 or 24", 2 },
        { { path ("mono.wav"), path ("out.mp3") }, "must be a .wav or .flac file", 2 },
        { { path ("mono.wav") }, "expected INPUT and OUTPUT", 2 },
        { { "", path ("out.wav") }, "an empty argument is not a file name", 2 },
        { { "--base", "auto", path ("mono.wav"), "" }, "an empty argument is not a file name", 2 },
        { { "-o", folder.getFullPathName(), path ("mono.wav"), "" }, "an empty argument is not a file name", 2 },
        { { path ("mono.wav"), path ("no/such/folder/out.wav") }, "cannot write", 1 },
    };

    // Taken once, after every input has been written. No case may add a file, so the same listing
    // holds for each one in turn.
    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = ToolRunner::run (c.arguments);
        EXPECT_EQ (run.exitStatus, c.exitStatus);
        // The program's name comes first, so the message can be traced when the tool runs inside a
        // pipeline.
        EXPECT_TRUE (run.standardError.startsWith ("quillaro-render: ")) << run.standardError;
        EXPECT_TRUE (run.standardError.contains (c.message)) << run.standardError;
        // Errors belong on standard error only; a script that reads standard output must not
        // mistake a message for a result.
        EXPECT_TRUE (run.standardOutput.isEmpty());
        EXPECT_EQ (filesInFolder(), before);
    }
    EXPECT_EQ (mono.loadFileAsString(), monoBefore);
}

TEST_F (RenderTool, TailZeroKeepsTheLengthAndTheDefaultTailAddsTheLongestPath)
{
    const auto input = writeInput ("in.wav", 2, 0.5);
    // 0.5 * 48000 = 24000 frames, the length that --tail 0 must give back unchanged.
    const int inputLength = (int) (0.5 * rate);
    const auto cut = renderOk ({ "--move", "12", "--tail", "0", input.getFullPathName(), path ("cut.wav") });
    EXPECT_EQ (cut.getNumSamples(), inputLength);

    // Without walls, the longest path alone; in the room new instances start in, its ring-out after it.
    const auto full = renderOk ({ "--move", "12", "--space", "0", input.getFullPathName(), path ("full.wav") });
    // A lower limit on the constant itself; the length checks around it would still hold if it
    // shrank.
    EXPECT_GE (FileRenderer::defaultTailSeconds, 0.2);
    EXPECT_EQ (full.getNumSamples(), inputLength + (int) std::lround (FileRenderer::defaultTailSeconds * rate));
    const auto room = renderOk ({ "--move", "12", input.getFullPathName(), path ("room.wav") });
    // The two durations are added before rounding, as rounding each on its own could end up one
    // frame off. The argument 0 is the neutral room character, since no --character is given.
    EXPECT_EQ (
        room.getNumSamples(),
        inputLength
            + (int) std::lround ((FileRenderer::defaultTailSeconds + spaceAt (defaultSpaceIndex).tailSeconds (0.0f)) * rate));
}

// Needs the real signal path: a source moved from 1 m to 12 m arrives 32 ms late
// and brings reflections, all of which the default tail must keep.
TEST_F (RenderTool, DefaultTailKeepsTheDelayedSoundAndReflectionsOfAFarMove)
{
    const auto input = writeInput ("in.wav", 2, 0.6); // a tone burst runs up to the last sample
    const int inputLength = (int) (0.6 * rate);
    const auto rendered = renderOk ({ "--base", "1", "--move", "12", input.getFullPathName(), path ("out.wav") });
    // An assertion, not an expectation, because the windows below read up to 100 ms past the input
    // and rms does not check its range. 0.2 s leaves twice that.
    ASSERT_GT (rendered.getNumSamples(), inputLength + (int) (0.2 * rate));

    const int ms = (int) (rate / 1000);
    // The last 30 ms of the input's own time span, the level that the later windows are measured
    // against.
    const float before = rms (rendered, inputLength - 30 * ms, 30 * ms);
    // Moving from 1 m to 12 m adds 11 m of travel, about 32 ms at 343 m/s. The first 30 ms after
    // the input ends should therefore still carry delayed direct sound.
    const float delayed = rms (rendered, inputLength, 30 * ms);
    // Starts at 40 ms, after the 32 ms of delayed direct sound have passed, so what is measured
    // here can only be reflections.
    const float reflections = rms (rendered, inputLength + 40 * ms, 60 * ms);
    EXPECT_GT (before, 0.01f);
    EXPECT_GT (delayed, 0.25f * before) << "the last 32 ms of the input never arrived: the tail was cut off";
    EXPECT_GT (reflections, 1.0e-4f) << "nothing rings on after the delayed sound: the reflections were cut off";
}

TEST_F (RenderTool, ReadsWavAiffAndFlacAndWritesTheChosenFormatAtTheInputRate)
{
    // Differs from the 48 kHz used by the other tests, so an output written at a fixed rate would
    // be noticed.
    const double inputRate = 44100.0;
    const auto signal = AudioFixtures::makeSignal (2, 4410, inputRate);
    // A null bitsOption leaves the depth to the tool: WAV then becomes 32-bit float and FLAC
    // becomes 24-bit, whatever the input had. The other rows ask for a depth and must get integers
    // of that size.
    const struct
    {
        const char* input;
        int inputBits;
        const char* output;
        const char* bitsOption;
        int expectedBits;
        bool expectedFloat;
    } cases[] {
        { "in.wav", 16, "out.wav", nullptr, 32, true },    { "in.aiff", 24, "out.wav", "16", 16, false },
        { "in.flac", 16, "out.flac", nullptr, 24, false }, { "in.wav", 24, "out.flac", "16", 16, false },
        { "in.flac", 24, "out.wav", "24", 24, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + " -> " + c.output);
        AudioFixtures::write (file (c.input), signal, inputRate, c.inputBits);
        juce::StringArray arguments { "--tail", "0", path (c.input), path (c.output) };
        // Inserted at positions 0 and 1 so that the option and its value stay together, ahead of
        // the two file names.
        if (c.bitsOption != nullptr)
            arguments.insert (0, "--bits"), arguments.insert (1, c.bitsOption);
        const auto run = ToolRunner::run (arguments);
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;

        const auto loaded = AudioFixtures::read (file (c.output));
        ASSERT_TRUE (loaded.ok);
        EXPECT_EQ (loaded.sampleRate, inputRate);
        EXPECT_EQ (loaded.bitsPerSample, c.expectedBits);
        EXPECT_EQ (loaded.floatingPoint, c.expectedFloat);
        EXPECT_EQ (loaded.buffer.getNumChannels(), 2);
        // With --tail 0 the frame count must survive the format change: 4410 in, 4410 out.
        EXPECT_EQ (loaded.buffer.getNumSamples(), signal.getNumSamples());
    }
}

TEST_F (RenderTool, ShowsProgressOnlyOnATerminal)
{
    const auto input = writeInput ("in.wav", 2, 1.0).getFullPathName();

    // No -q is given here, so the silence comes only from standard error not being a terminal.
    const auto piped = ToolRunner::run ({ input, path ("piped.wav") });
    EXPECT_EQ (piped.exitStatus, 0);
    EXPECT_EQ (piped.standardError, "");
    EXPECT_EQ (piped.standardOutput, "");

    const auto terminal = ToolRunner::runOnTerminal ({ input, path ("terminal.wav") });
    EXPECT_EQ (terminal.exitStatus, 0);
    EXPECT_TRUE (terminal.standardError.contains ("%")) << terminal.standardError;
    EXPECT_TRUE (terminal.standardError.contains ("x real time")) << terminal.standardError;
    EXPECT_TRUE (terminal.standardError.contains ("in.wav -> terminal.wav")) << terminal.standardError;

    // Even on a terminal, -q must leave standard error completely empty.
    const auto quiet = ToolRunner::runOnTerminal ({ "-q", input, path ("quiet.wav") });
    EXPECT_EQ (quiet.exitStatus, 0);
    EXPECT_EQ (quiet.standardError, "");
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNoFileBehind)
{
    // Long enough that the render is still running when the signal arrives.
    const auto input = writeInput ("long.wav", 1, 120.0, 16);
    const auto output = file ("out.wav");
    // Started without waiting, because the signal has to arrive while the tool is still at work.
    // The matching waitFor below collects the exit status.
    const pid_t child = ToolRunner::start ({ input.getFullPathName(), output.getFullPathName() });

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // The input is the first file, so a count of two means the tool has begun writing. The 20
    // second limit keeps a tool that never opens its output from hanging the test.
    while (filesInFolder().size() < 2 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_EQ (filesInFolder().size(), 2) << "the temporary output file never appeared";
    kill (child, SIGINT);

    // 128 plus the number of SIGINT, which is 2, the usual shell convention for a process ended by
    // a signal.
    EXPECT_EQ (ToolRunner::waitFor (child), 130);
    // Both the temporary file and the final name must be gone, leaving only the input.
    EXPECT_EQ (filesInFolder(), juce::StringArray { "long.wav" });
}

TEST_F (RenderTool, DemoWritesItsThreeFilesAndPlotDrawsAPicture)
{
    // One run makes both the demo folder and the picture, so --plot is shown to work next to
    // --demo.
    const auto run = ToolRunner::run ({ "--demo", path ("demo"), "--base", "1", "--move", "12", "--plot", path ("plot.png") });
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;

    const auto dry = AudioFixtures::read (file ("demo/dry.wav"));
    ASSERT_TRUE (dry.ok);
    EXPECT_EQ (dry.sampleRate, 48000.0);
    EXPECT_EQ (dry.buffer.getNumChannels(), 1);

    // Onsets with silence between them: some 50 ms stretches are loud, others silent.
    int loud = 0, silent = 0;
    // 50 ms at the 48000 Hz checked above. A shorter remainder at the end is not examined.
    const int window = 2400;
    for (int start = 0; start + window <= dry.buffer.getNumSamples(); start += window)
    {
        const float peak = dry.buffer.getMagnitude (0, start, window);
        // A stretch whose peak lies between the two limits counts as neither loud nor silent, so
        // decaying sound does not disturb the tally.
        loud += peak > 0.25f ? 1 : 0;
        silent += peak < 1.0e-4f ? 1 : 0;
    }
    EXPECT_GE (loud, 6);
    EXPECT_GE (silent, 10);

    for (const auto* name : { "demo/moved-1m-to-12m.wav", "demo/reverberant-moved-8m-to-1m.wav" })
    {
        SCOPED_TRACE (name);
        const auto moved = AudioFixtures::read (file (name));
        ASSERT_TRUE (moved.ok);
        EXPECT_EQ (moved.buffer.getNumChannels(), 2);
        // The moved versions must run longer than the dry signal, as the delay and the room's
        // sound need time after its end.
        EXPECT_GT (moved.buffer.getNumSamples(), dry.buffer.getNumSamples());
        EXPECT_GT (moved.buffer.getMagnitude (0, moved.buffer.getNumSamples()), 0.01f);
    }

    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 760);
    // Both curves and the lettering are drawn, not just the background.
    int processedPixels = 0, darkPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Counts strong orange to red pixels, the colour range by which the processed curve is
            // recognised. A new colour for that curve needs new limits here.
            processedPixels += c.getRed() > 180 && c.getGreen() < 140 && c.getBlue() < 90 ? 1 : 0;
            darkPixels += c.getBrightness() < 0.3f ? 1 : 0;
        }
    // The limits are well above a few stray pixels but far below the 729600 pixels of the image,
    // so small changes in layout do not matter.
    EXPECT_GT (processedPixels, 500);
    EXPECT_GT (darkPixels, 2000);
}

TEST_F (RenderTool, VersionAndHelpGoToStandardOutputAndHelpListsTheExitStatuses)
{
    const auto version = ToolRunner::run ({ "--version" });
    EXPECT_EQ (version.exitStatus, 0);
    EXPECT_EQ (version.standardOutput, juce::String ("quillaro-render ") + JucePlugin_VersionString + "\n");
    EXPECT_EQ (version.standardError, "");

    const auto help = ToolRunner::run ({ "--help" });
    EXPECT_EQ (help.exitStatus, 0);
    // Only the text after the heading is searched. If the heading is missing the result is empty,
    // and every check below fails.
    const auto statuses = help.standardOutput.fromFirstOccurrenceOf ("Exit status:", false, false);
    // The line break and the two leading spaces tie each number to the start of a line, so a digit
    // elsewhere in the text does not count.
    for (const auto* line : { "\n  0    ", "\n  1    ", "\n  2    ", "\n  130  " })
        EXPECT_TRUE (statuses.contains (line)) << line << " missing from:\n" << help.standardOutput;
    for (const auto* option :
         { "--preset FILE", "--save-preset FILE", "-o, --output-dir DIR", "--jobs N", "--version", "--ramp ID=V0:V1:T0:T1\n",
           "--automation FILE.tsv\n", "\n  --spaces             list the spaces" })
        EXPECT_TRUE (help.standardOutput.contains (option)) << option;
    // --spaces says what the reach it lists means.
    const auto spaces = help.standardOutput.fromFirstOccurrenceOf ("\n  --spaces ", false, false)
                            .upToFirstOccurrenceOf ("\n  --json", false, false);
    // Taking out the line breaks with their indentation joins wrapped lines, so a phrase is found
    // wherever the help text happens to break.
    for (const auto* words : { "and reach: how far in front of the listener", "it stands at the far wall" })
        EXPECT_TRUE (spaces.replace ("\n                      ", "").contains (words)) << words << " missing from:\n" << spaces;

    // Every parameter: its option with its range and default, and its ID for --set.
    const auto setLine = help.standardOutput.fromFirstOccurrenceOf ("--set ID=VALUE", false, false)
                             .upToFirstOccurrenceOf ("--state", false, false);
    for (const auto* line :
         { "--move M             target distance in metres, 0 to 20 (default 1)\n",
           "--character V        room character, -5 to 10 (default 0)\n",
           "--auto-gain on|off   automatic level compensation (default on)\n",
           "--output-db DB       output level in dB, -24 to 24 (default 0)\n",
           "--motion stepped|glide|crossfade\n                       how changes are followed (default glide)\n",
           "--space NAME|INDEX   the space the source is heard in (default living room)\n" })
        EXPECT_TRUE (help.standardOutput.contains (line)) << line << " missing from:\n" << help.standardOutput;
    // Driven by the table, so a newly added parameter fails here until the help names both its
    // option and its ID.
    for (const auto& p : parameterTable)
    {
        // The trailing space keeps a longer option from standing in for a shorter one: --spaces
        // does not satisfy --space.
        EXPECT_TRUE (help.standardOutput.contains (juce::String ("\n  ") + p.option + " ")) << p.option;
        EXPECT_TRUE (setLine.contains (p.id)) << p.id;
    }
}
