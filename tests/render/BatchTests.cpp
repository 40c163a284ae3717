// Many files into one folder: -o DIR INPUT...
#include "RenderToolFixture.h"

#include <csignal>
#include <thread>

using namespace quillaro;

namespace
{
class RenderBatch : public RenderToolFixture
{
protected:
    // Uses EXPECT because ASSERT cannot return from a function with a result. A file that fails to
    // load is reported and the test goes on.
    juce::MemoryBlock bytesOf (const juce::File& f) const
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        return bytes;
    }

    // Mono and stereo, WAV, FLAC and AIFF, of different lengths.
    juce::StringArray writeInputs (int count, double seconds)
    {
        juce::StringArray inputs;
        for (int i = 0; i < count; ++i)
        {
            // The index picks the format: of every five files, three are WAV, then one FLAC and
            // one AIFF. A FLAC file needs a count of at least 4, an AIFF file at least 5.
            const char* extension = i % 5 == 3 ? ".flac" : (i % 5 == 4 ? ".aiff" : ".wav");
            const auto name = "in" + juce::String (i).paddedLeft ('0', 2) + extension;
            const int bits = i % 5 == 3 ? 24 : (i % 5 == 4 ? 16 : 32);
            // Even indices are mono and odd ones stereo, each 10 ms longer than the last. So
            // in03.flac is stereo, 24 bits and 0.03 s longer than in00.wav.
            inputs.add (writeInput (name, 1 + i % 2, seconds + 0.01 * i, bits).getFullPathName());
        }
        return inputs;
    }
};

const juce::StringArray settings { "--base", "1.5", "--move", "9", "--room", "0.3", "--dereverb", "0.2", "--tail", "0.1" };
} // namespace

TEST_F (RenderBatch, TwentyFilesWithABadOneAmongThemTheOthersCompleteAsRenderedAlone)
{
    auto inputs = writeInputs (19, 0.3);
    // The extension is right and only the content is wrong, so the failure has to come from
    // reading the file.
    file ("in07-bad.wav").replaceWithText ("not audio, though its name says so");
    // Placed in the middle, so that files after the bad one must still be rendered. Its name
    // differs from in07.wav, which is also in the list.
    inputs.insert (7, path ("in07-bad.wav"));
    ASSERT_EQ (inputs.size(), 20);

    auto arguments = settings;
    arguments.addArray ({ "-o", path ("out") });
    arguments.addArray (inputs);
    const auto run = ToolRunner::run (arguments);

    // Status 1 means that a file failed; arguments that are refused give 2, as a later test
    // expects.
    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_TRUE (run.standardError.contains ("quillaro-render: in07-bad.wav: cannot read")) << run.standardError;
    EXPECT_TRUE (run.standardError.contains ("quillaro-render: 1 of 20 files failed: in07-bad.wav")) << run.standardError;
    EXPECT_EQ (run.standardOutput, "");

    // Nineteen complete files, no trace of the bad one, no temporary file left.
    juce::StringArray expectedNames;
    // FLAC inputs stay FLAC and the others become WAV, so in04.aiff is expected as in04.wav.
    for (const auto& input : inputs)
        if (! input.endsWith ("bad.wav"))
            expectedNames.add (juce::File (input).getFileNameWithoutExtension() + (input.endsWith (".flac") ? ".flac" : ".wav"));
    expectedNames.sort (false);
    EXPECT_EQ (filesInFolder (file ("out")), expectedNames);

    // Each one is the same file, byte for byte, as a render of that file alone.
    for (const auto& input : inputs)
    {
        if (input.endsWith ("bad.wav"))
            continue;
        SCOPED_TRACE (input);
        const auto name = juce::File (input).getFileNameWithoutExtension() + (input.endsWith (".flac") ? ".flac" : ".wav");
        auto single = settings;
        // The prefix keeps the single render apart from its input, which lies in the same folder:
        // in00.wav gives single-in00.wav.
        single.addArray ({ input, path ("single-" + name) });
        ASSERT_EQ (ToolRunner::run (single).exitStatus, 0);
        EXPECT_EQ (bytesOf (file ("out").getChildFile (name)), bytesOf (file ("single-" + name)));
    }
}

TEST_F (RenderBatch, OneBarForTheBatchAndASummaryOnATerminalNothingWhenQuietOrPiped)
{
    auto arguments = settings;
    arguments.addArray ({ "-o", path ("out") });
    arguments.addArray (writeInputs (4, 0.5));

    const auto terminal = ToolRunner::runOnTerminal (arguments);
    EXPECT_EQ (terminal.exitStatus, 0) << terminal.standardError;
    const auto& shown = terminal.standardError;
    // The bar counts files, so its label ends in "/4 files [" whatever number is done when it is
    // drawn.
    EXPECT_TRUE (shown.contains ("/4 files [")) << shown;
    EXPECT_FALSE (shown.contains ("in00.wav [")) << "a bar per file: " << shown;
    // The default is one thread per core but no more than there are files: 2 cores give 2 threads,
    // 16 cores give 4. A single core also changes the wording to "1 thread".
    const auto threads = juce::jmin (4, juce::SystemStats::getNumCpus());
    EXPECT_TRUE (shown.contains ("4 files -> " + path ("out") + ": 4 rendered;")) << shown;
    EXPECT_TRUE (shown.contains ("x real time on " + juce::String (threads) + (threads == 1 ? " thread" : " threads"))) << shown;

    auto quiet = arguments;
    // This run and the piped one render into the same folder again, so outputs that already exist
    // must not stop a batch.
    quiet.insert (0, "-q");
    EXPECT_EQ (ToolRunner::runOnTerminal (quiet).standardError, "");
    const auto piped = ToolRunner::run (arguments);
    EXPECT_EQ (piped.exitStatus, 0);
    EXPECT_EQ (piped.standardError, "");
}

TEST_F (RenderBatch, OneAtATimeGivesTheSameFilesAsOnePerCore)
{
    const auto inputs = writeInputs (3, 0.4);
    for (const auto* jobs : { "1", "3" })
    {
        auto arguments = settings;
        // A folder per setting, jobs1 and jobs3, keeps the second run from replacing what the
        // first is compared with.
        arguments.addArray ({ "--jobs", jobs, "-o", path (juce::String ("jobs") + jobs) });
        arguments.addArray (inputs);
        ASSERT_EQ (ToolRunner::run (arguments).exitStatus, 0);
    }
    for (const auto& name : filesInFolder (file ("jobs1")))
        EXPECT_EQ (bytesOf (file ("jobs1").getChildFile (name)), bytesOf (file ("jobs3").getChildFile (name))) << name;
    // The loop above passes without comparing a thing if jobs1 is empty, so the count is checked
    // as well.
    EXPECT_EQ (filesInFolder (file ("jobs1")).size(), 3);
}

TEST_F (RenderBatch, ABatchThatCannotBeWrittenAsAskedIsRefusedBeforeAnythingIsRead)
{
    const auto a = writeInput ("a.wav", 1, 0.1);
    ASSERT_TRUE (file ("sub").createDirectory());
    // Same stem as a.wav in another folder: both would become out/a.wav.
    AudioFixtures::write (file ("sub/a.wav"), AudioFixtures::makeSignal (1, 4800, rate), rate, 16);
    const auto flac = writeInput ("f.flac", 1, 0.1, 24);

    // Each case has one thing wrong with it. The second names the input's own folder as the output
    // folder, so a.wav would land on itself; the third asks for a depth that WAV takes and FLAC
    // does not.
    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cases[] {
        { { "-o", path ("out"), a.getFullPathName(), path ("sub/a.wav") }, "would both be written to" },
        { { "-o", folder.getFullPathName(), a.getFullPathName() }, "the output would overwrite the input" },
        { { "--bits", "32", "-o", path ("out"), flac.getFullPathName() }, "FLAC output takes --bits 16 or 24" },
        { { "-o", path ("out") }, "expects at least one INPUT file" },
        { { "--jobs", "0", "-o", path ("out"), a.getFullPathName() }, "--jobs expects a whole number from 1 to 256" },
        { { "--demo", path ("d"), "-o", path ("out"), a.getFullPathName() }, "does not go with --demo" },
    };
    // Taken once the inputs are written, so a file left behind by a case shows up in that case's
    // comparison.
    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = ToolRunner::run (c.arguments);
        EXPECT_EQ (run.exitStatus, 2);
        EXPECT_TRUE (run.standardError.startsWith ("quillaro-render: ")) << run.standardError;
        EXPECT_TRUE (run.standardError.contains (c.message)) << run.standardError;
        EXPECT_FALSE (file ("out").exists());
        EXPECT_EQ (filesInFolder(), before);
    }
}

TEST_F (RenderBatch, AnInterruptedBatchLeavesOnlyFinishedFiles)
{
    juce::StringArray inputs;
    // A minute of audio per file gives the signal time to arrive while the batch is still
    // rendering; a batch that had already finished would not exit with 130.
    for (int i = 0; i < 4; ++i)
        inputs.add (writeInput ("long" + juce::String (i) + ".wav", 1, 60.0, 16).getFullPathName());
    auto arguments = juce::StringArray { "-o", path ("out") };
    arguments.addArray (inputs);
    const pid_t child = ToolRunner::start (arguments);

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Polls instead of sleeping for a fixed time, so the signal is sent soon after the first file
    // appears, finished or temporary. The deadline keeps a tool that writes nothing from hanging
    // the test.
    while (filesInFolder (file ("out")).isEmpty() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_FALSE (filesInFolder (file ("out")).isEmpty()) << "no output file was ever started";
    kill (child, SIGINT);

    // 130 is 128 plus 2, the number of SIGINT, as shells report it. Waiting here also means the
    // child has stopped writing before the folder is listed.
    EXPECT_EQ (ToolRunner::waitFor (child), 130);
    // Whatever is left is whole: no hidden temporary files, and every file reads to its full length.
    for (const auto& name : filesInFolder (file ("out")))
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (name.startsWith ("."));
        const auto loaded = AudioFixtures::read (file ("out").getChildFile (name));
        EXPECT_TRUE (loaded.ok);
        // 60 s of input and one more second of tail, since no --tail is given here. A file cut
        // short by the signal would have fewer samples.
        EXPECT_EQ (loaded.buffer.getNumSamples(), (int) (61.0 * rate));
    }
}
