// --estimate and --base auto, as a user runs them: recordings simulated at known
// distances, what the tool says of them, and what it renders with the distance heard.
#include "ClipMaker.h"
#include "DistanceReport.h"
#include "RenderToolFixture.h"
#include "SyntheticSources.h"
#include "listen/Resampler.h"

using namespace quillaro;

namespace
{
// Drives the render tool from its command line and compares what it prints and renders with the
// same estimator called in-process. The fixture writes inputs of known character (simulated
// recordings, silence, noise), and heardInProcess reads such a file back to get the expected
// answer. DistanceReport::formatMetres then turns that answer into the text the tool should print,
// or the number it should render with. The tests thus check that the tool passes the estimate on
// faithfully; how accurate the estimate is matters only in a few coarse comparisons.
constexpr double rate = RenderToolFixture::rate;

class Estimate : public RenderToolFixture
{
protected:
    // A stereo recording at 48 kHz of a synthetic source in a simulated room.
    juce::File writeRecording (const juce::String& name, std::uint64_t seed, double distanceMetres, double rt60Seconds) const
    {
        // One generator serves the source first and the room after it, so an extra draw in either
        // step changes the recording that a given seed stands for.
        listen::Random random (seed);
        const double simulationRate = listen::DistanceFeatures::analysisRate;
        const auto dry = listen::SyntheticSources::make (listen::SyntheticSources::Kind::pluck, 4.0, simulationRate, random);
        listen::ClipMaker::Draw draw;
        draw.distanceMetres = distanceMetres;
        draw.rt60Seconds = rt60Seconds;
        const auto clip = listen::ClipMaker::make (dry, simulationRate, draw, random);
        // The simulation runs at the estimator's analysis rate, but the file is written at the
        // tool's test rate, so the tool has to cope with a rate other than the analysis one.
        const auto samples = listen::Resampler::resample (clip.samples, simulationRate, rate);
        juce::AudioBuffer<float> buffer (2, (int) samples.size());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, samples[(size_t) i]);
            // The right channel is the left at 0.8 of its level, about 2 dB down: truly stereo in
            // level, yet with the same distance cues in both channels.
            buffer.setSample (1, i, samples[(size_t) i] * 0.8f);
        }
        const auto f = file (name);
        AudioFixtures::write (f, buffer, rate, 24);
        return f;
    }

    juce::File writeSilence (const juce::String& name) const
    {
        juce::AudioBuffer<float> buffer (1, (int) (3 * rate));
        // A new AudioBuffer does not zero its samples, so without this the file would hold
        // whatever was in memory.
        buffer.clear();
        AudioFixtures::write (file (name), buffer, rate, 16);
        return file (name);
    }

    juce::File writeNoise (const juce::String& name) const
    {
        juce::AudioBuffer<float> buffer (1, (int) (3 * rate));
        juce::Random random (7);
        // Uniform noise between -0.1 and 0.1, the same on each run because the seed is fixed.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, (random.nextFloat() - 0.5f) * 0.2f);
        AudioFixtures::write (file (name), buffer, rate, 32);
        return file (name);
    }

    // What the estimator says of the file as the test reads it, without the tool.
    static listen::DistanceEstimator::Estimate heardInProcess (const juce::File& f)
    {
        // Reading the written file back, instead of keeping the samples in memory, gives the
        // estimator the same quantised values that the tool gets.
        const auto loaded = AudioFixtures::read (f);
        EXPECT_TRUE (loaded.ok);
        return listen::DistanceEstimator::estimate (loaded.buffer.getArrayOfReadPointers(), loaded.buffer.getNumChannels(),
                                                    loaded.buffer.getNumSamples(), loaded.sampleRate);
    }
};
} // namespace

TEST (EstimateText, DistancesAreWrittenToTheDigitsTheyMean)
{
    const struct
    {
        float metres;
        const char* written;
    } cases[] { { 0.25f, "0.25" }, { 0.996f, "1.0" }, { 3.14159f, "3.1" }, { 9.96f, "10" }, { 10.9916f, "11" }, { 19.4f, "19" } };
    for (const auto& c : cases)
        EXPECT_EQ (DistanceReport::formatMetres (c.metres), c.written) << c.metres;
}

TEST_F (Estimate, SaysForEachFileHowFarItWasRecordedOrWhyItCannotTell)
{
    const auto near = writeRecording ("near.wav", 11, 0.4, 0.3);
    const auto far = writeRecording ("far.wav", 12, 9.0, 1.5);
    writeSilence ("silence.wav");
    writeNoise ("noise.wav");

    const auto run = ToolRunner::run ({ "--estimate", path ("near.wav"), path ("far.wav"), path ("silence.wav"), path ("noise.wav") });
    // Being unable to tell the distance is an answer, not a failure: the silent and noisy files
    // leave the exit status at 0 and standard error empty.
    EXPECT_EQ (run.exitStatus, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "");
    const auto lines = juce::StringArray::fromLines (run.standardOutput.trimEnd());
    ASSERT_EQ (lines.size(), 4) << run.standardOutput;

    // The report keeps the order of the arguments, so the first two lines belong to the near and
    // the far recording.
    for (const auto& [line, recording] : { std::pair { lines[0], near }, std::pair { lines[1], far } })
    {
        const auto expected = heardInProcess (recording);
        ASSERT_TRUE (expected.ok());
        EXPECT_EQ (line, recording.getFileName() + ": about " + DistanceReport::formatMetres (expected.metres) + " m ("
                             + DistanceReport::formatMetres (expected.lowMetres) + " to "
                             + DistanceReport::formatMetres (expected.highMetres) + " m)");
    }
    // The true distances, 0.4 and 9 m, differ by a factor of 22.5; asking for just over 3 leaves
    // room for estimation error but still catches swapped or constant answers.
    EXPECT_LT (heardInProcess (near).metres * 3.0f, heardInProcess (far).metres) << run.standardOutput;
    EXPECT_EQ (lines[2], "silence.wav: cannot tell: it is silent");
    EXPECT_TRUE (lines[3].startsWith ("noise.wav: cannot tell: ") && lines[3].contains ("noise")) << lines[3];
}

TEST_F (Estimate, JsonGivesOneObjectPerFileAndAFileThatCannotBeReadFails)
{
    const auto near = writeRecording ("near.wav", 13, 0.6, 0.5);
    writeSilence ("silence.wav");

    // The missing file stands in the middle to show that the tool carries on after it: the silent
    // file still gets its line, though the exit status becomes 1.
    const auto run = ToolRunner::run ({ "--estimate", "--json", path ("near.wav"), path ("missing.wav"), path ("silence.wav") });
    EXPECT_EQ (run.exitStatus, 1);
    const auto lines = juce::StringArray::fromLines (run.standardOutput.trimEnd());
    ASSERT_EQ (lines.size(), 3) << run.standardOutput;

    const auto heard = juce::JSON::parse (lines[0]);
    const auto expected = heardInProcess (near);
    EXPECT_EQ (heard["file"].toString(), "near.wav");
    // The JSON numbers carry the same rounding as the text report, so the expected value goes
    // through formatMetres and back to a number before the exact comparison.
    EXPECT_DOUBLE_EQ ((double) heard["metres"], DistanceReport::formatMetres (expected.metres).getDoubleValue());
    EXPECT_DOUBLE_EQ ((double) heard["low"], DistanceReport::formatMetres (expected.lowMetres).getDoubleValue());
    EXPECT_DOUBLE_EQ ((double) heard["high"], DistanceReport::formatMetres (expected.highMetres).getDoubleValue());

    const auto missing = juce::JSON::parse (lines[1]);
    EXPECT_EQ (missing["file"].toString(), "missing.wav");
    EXPECT_TRUE (missing["error"].toString().contains ("not found")) << lines[1];

    const auto silent = juce::JSON::parse (lines[2]);
    // Looking up an absent property also yields a void value, so the key's presence is checked
    // separately; together the two checks demand an explicit null.
    EXPECT_TRUE (silent.getDynamicObject()->hasProperty ("metres"));
    EXPECT_TRUE (silent["metres"].isVoid()) << lines[2];
    EXPECT_EQ (silent["verdict"].toString(), "silence");
    EXPECT_EQ (silent["reason"].toString(), "it is silent");
}

TEST_F (Estimate, AVoiceHeardAtTheNearEndStillGetsARange)
{
    // Dry speech is heard at the nearest distance the estimator gives; its range is read
    // around that answer, not squeezed against the limit to "0.25 to 0.25 m".
    juce::StringArray arguments { "--estimate", "--json" };
    for (const auto* voice : { "en-us", "en+f3" })
    {
        const auto dry =
            writeSpeech (juce::String ("dry-") + voice + ".wav", voice, "Turn the lights down, and bring the maps and the keys.");
        ASSERT_TRUE (dry.existsAsFile()) << "espeak-ng is needed (tools/setup.sh installs it)";
        arguments.add (dry.getFullPathName());
    }
    const auto run = ToolRunner::run (arguments);
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    for (const auto& line : juce::StringArray::fromLines (run.standardOutput.trimEnd()))
    {
        const auto heard = juce::JSON::parse (line);
        EXPECT_LT ((double) heard["metres"], 0.3) << line;
        EXPECT_LE ((double) heard["low"], (double) heard["metres"]) << line;
        // With a low end of 0.25 m, the high end must be at least 0.3125 m.
        EXPECT_GE ((double) heard["high"], 1.25 * (double) heard["low"]) << line;
    }
}

TEST_F (Estimate, BaseAutoRendersWithTheDistanceHeardAndSaysSo)
{
    const auto near = writeRecording ("near.wav", 14, 0.5, 0.4);
    const auto far = writeRecording ("far.wav", 15, 8.0, 1.2);
    for (const auto& recording : { near, far })
    {
        SCOPED_TRACE (recording.getFileName());
        // The distance is kept as rounded text and handed to --base as it stands, so identical
        // audio shows that auto renders with the rounded number the tool reports, not with the raw
        // estimate.
        const auto heard = DistanceReport::formatMetres (heardInProcess (recording).metres);
        const auto automatic = renderOk ({ "--base", "auto", "--move", "5", recording.getFullPathName(), path ("auto.wav") });
        const auto given = renderOk ({ "--base", heard, "--move", "5", recording.getFullPathName(), path ("given.wav") });
        expectIdentical (automatic, given);

        // The parameter's own ID accepts auto as well, so this run covers the second spelling
        // while it checks the note about the distance used.
        const auto onTerminal = ToolRunner::runOnTerminal ({ "--set", "initialDistance=auto", "--move", "5",
                                                             recording.getFullPathName(), path ("auto.wav") });
        EXPECT_EQ (onTerminal.exitStatus, 0);
        EXPECT_TRUE (onTerminal.standardError.contains (recording.getFileName() + ": Base Distance " + heard + " m, as heard: about "))
            << onTerminal.standardError;
    }

    // A batch hears each file for itself.
    const auto batch = ToolRunner::run ({ "--base", "auto", "--move", "5", "-o", path ("batch"), near.getFullPathName(), far.getFullPathName() });
    ASSERT_EQ (batch.exitStatus, 0) << batch.standardError;
    // The two recordings lie far apart, so a batch that reused the first file's distance for the
    // second would not match here.
    for (const auto& recording : { near, far })
    {
        const auto given = renderOk ({ "--base", DistanceReport::formatMetres (heardInProcess (recording).metres), "--move", "5",
                                       recording.getFullPathName(), path ("given.wav") });
        expectIdentical (AudioFixtures::read (folder.getChildFile ("batch").getChildFile (recording.getFileName())).buffer, given);
    }
}

TEST_F (Estimate, WhatCannotBeHeardOrAskedIsRefusedAndWritesNothing)
{
    writeSilence ("silence.wav");
    // A usable recording, so that the cases naming near.wav are refused for their options and not
    // for their input.
    writeRecording ("near.wav", 16, 0.5, 0.4);
    const struct
    {
        juce::StringArray arguments;
        const char* message;
        // Status 1 is for a valid request that the recording itself defeats, 2 for a command line
        // that makes no sense.
        int exitStatus;
    } cases[] {
        { { "--base", "auto", path ("silence.wav"), path ("out.wav") }, "cannot hear how far from the microphone silence.wav was recorded: it is silent", 1 },
        { { "--estimate" }, "--estimate expects at least one INPUT file", 2 },
        { { "--json", path ("near.wav"), path ("out.wav") }, "--json goes with --estimate", 2 },
        { { "--estimate", "-o", path ("dir"), path ("near.wav") }, "--estimate only listens to files", 2 },
        { { "--estimate", "--base", "auto", path ("near.wav") }, "--estimate only listens to files", 2 },
        { { "--base", "auto", "--demo", path ("demo") }, "--base auto hears the INPUT", 2 },
        { { "--base", "auto", "--save-preset", path ("p.vstpreset") }, "--base auto hears the INPUT", 2 },
        { { "--base", "nearby", path ("near.wav"), path ("out.wav") }, "--base expects a number", 2 },
    };
    // Taken after the inputs are written, so that any difference later comes from a refused run
    // leaving something behind.
    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = ToolRunner::run (c.arguments);
        EXPECT_EQ (run.exitStatus, c.exitStatus);
        EXPECT_TRUE (run.standardError.contains (c.message)) << run.standardError;
        EXPECT_EQ (filesInFolder(), before);
    }

    const auto help = ToolRunner::run ({ "--help" });
    for (const auto* option : { "--estimate INPUT...", "--json", "--base auto" })
        EXPECT_TRUE (help.standardOutput.contains (option)) << option;
}
