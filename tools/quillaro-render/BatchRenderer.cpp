/*
 * Spreads the files of a batch over worker threads that draw the next index from a shared counter,
 * while the calling thread polls, prints and moves the bar. Workers report through two channels:
 * an atomic count of seconds per file for the bar, and a locked list of finished indices with
 * their outcomes for the messages. The folder, the expected lengths and the shared vectors are set
 * up before the first thread starts, and the final totals are taken after the last one is joined.
 * checkNames does not run from here, so a caller who wants name clashes caught calls it first.
 */
#include "BatchRenderer.h"

#include "OutputFile.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>

namespace quillaro
{
namespace
{
// A worker's view of its current file: how far it is, for the one bar.
class FileShare final : public RenderProgress
{
public:
    // Keeps a reference, so the atomic it is given must outlive the render.
    explicit FileShare (std::atomic<double>& doneSeconds) : done (doneSeconds) {}

    // Starting and finishing do nothing because these calls come from a worker, while the one bar
    // belongs to the calling thread.
    void start (const juce::String&, double) override {}
    void update (double doneAudioSeconds) override { done.store (doneAudioSeconds); }
    void finish() override {}

private:
    std::atomic<double>& done;
};

// The length a file will have once rendered, for the bar; 0 when it cannot be read
// (its render then fails and says why).
double expectedSeconds (const juce::File& input, const FileRenderer::Job& settings)
{
    juce::AudioFormatManager formats;
    FileRenderer::registerInputFormats (formats);
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr || reader->sampleRate <= 0)
        return 0.0;
    // For example 480000 samples at 48000 Hz are 10 s, to which the tail for these settings is
    // added.
    const auto inputSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    return inputSeconds
        + FileRenderer::tailSecondsFor (settings.settings, settings.automation, settings.tailSeconds, inputSeconds);
}

// Compares link targets as well as paths, so that an output that is a symbolic link to an input
// counts as that input. Targets are compared just for files that exist.
bool sameFile (const juce::File& a, const juce::File& b)
{
    return a == b || (a.exists() && b.exists() && a.getLinkedTarget() == b.getLinkedTarget());
}
} // namespace

juce::File BatchRenderer::outputFor (const juce::File& input, const juce::File& directory)
{
    // So take.aiff becomes take.wav, which is the same output as that of an input take.wav;
    // checkNames refuses such a pair.
    const bool keepsFormat = input.hasFileExtension ("wav;flac");
    return directory.getChildFile (keepsFormat ? input.getFileName() : input.getFileNameWithoutExtension() + ".wav");
}

juce::String BatchRenderer::checkNames (const Batch& batch)
{
    juce::Array<juce::File> outputs;
    for (const auto& input : batch.inputs)
    {
        const auto output = outputFor (input, batch.outputDirectory);
        if (const auto error = OutputFile::checkFormat (output, batch.settings.bitsPerSample); error.isNotEmpty())
            return error;
        // outputs[i] belongs to inputs[i], because each pass of the outer loop either returns or
        // adds exactly one output. That is how the earlier input of a clash is found.
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i] == output)
                return batch.inputs[i].getFullPathName() + " and " + input.getFullPathName() + " would both be written to "
                    + output.getFullPathName();
        // Goes through all inputs, not just the current one: the output for one file may land on
        // another that is still to be read.
        for (const auto& other : batch.inputs)
            if (sameFile (other, output))
                return "the output would overwrite the input: " + other.getFullPathName();
        outputs.add (output);
    }
    return {};
}

int BatchRenderer::run (const Batch& batch, ProgressBar& progress, const std::atomic<bool>& cancelled)
{
    const auto& directory = batch.outputDirectory;
    if (! directory.isDirectory() && ! directory.createDirectory().wasOk())
    {
        progress.printAlways ("quillaro-render: cannot create the folder " + directory.getFullPathName());
        return ExitStatus::failed;
    }

    const int count = batch.inputs.size();
    // Measured up front, as the bar needs the total before it starts.
    std::vector<double> expected ((size_t) count);
    double totalSeconds = 0;
    for (int i = 0; i < count; ++i)
        totalSeconds += expected[(size_t) i] = expectedSeconds (batch.inputs[i], batch.settings);

    // Atomics can't be moved, so this vector is made at its full size and must never grow. The
    // workers also hold references into it.
    std::vector<std::atomic<double>> done ((size_t) count);
    std::vector<FileRenderer::Outcome> outcomes ((size_t) count);
    std::vector<int> finishedOrder; // files in the order they ended, for the printing thread
    std::mutex finishedLock;
    std::atomic<int> next { 0 };
    std::atomic<int> busyWorkers { 0 };

    // Run by several threads at once. fetch_add hands each index to one worker, so the slots of
    // different files are never shared between workers.
    const auto worker = [&]
    {
        // After an interrupt no new file is started; the current one stops between blocks.
        for (int i; ! cancelled.load() && (i = next.fetch_add (1)) < count;)
        {
            // A copy for this file, since the settings in the batch are read by the other workers
            // at the same time.
            auto job = batch.settings;
            job.input = batch.inputs[i];
            job.output = outputFor (job.input, directory);
            FileShare share (done[(size_t) i]);
            auto outcome = FileRenderer::render (job, share, cancelled);
            // Sets the file to its expected length even if it failed or came out at another
            // length, so that the bar's sum still reaches the total.
            done[(size_t) i].store (expected[(size_t) i]);

            // The outcome is stored before its index is listed, both under the lock report takes,
            // so the printing thread never sees an index whose outcome is not there yet.
            const std::lock_guard<std::mutex> lock (finishedLock);
            outcomes[(size_t) i] = std::move (outcome);
            finishedOrder.push_back (i);
        }
        // Comes last in the worker: at zero the calling thread stops polling and goes on to join.
        busyWorkers.fetch_sub (1);
    };

    const int cores = batch.jobs > 0 ? batch.jobs : juce::jmax (1, juce::SystemStats::getNumCpus());
    // No more threads than files, as an extra one would find no index left.
    const int workers = juce::jmin (cores, count);
    const auto label = [&] (int finished) { return juce::String (finished) + "/" + juce::String (count) + " files"; };
    progress.start (label (0), totalSeconds);
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = std::clock();

    std::vector<std::thread> threads;
    // Set before the threads exist. Set afterwards, it could overwrite the decrement of a worker
    // that was quick to end, and the polling loop would never stop.
    busyWorkers.store (workers);
    for (int t = 0; t < workers; ++t)
        threads.emplace_back (worker);

    // Prints what finished since the last look; returns how many have finished.
    size_t printed = 0;
    juce::StringArray failed;
    int rendered = 0;
    double audioSeconds = 0;
    // printed carries over between calls, so each finished file is reported once. The printing
    // happens with the lock held, and a worker that ends a file meanwhile waits for it.
    const auto report = [&]
    {
        const std::lock_guard<std::mutex> lock (finishedLock);
        for (; printed < finishedOrder.size(); ++printed)
        {
            const int i = finishedOrder[printed];
            const auto& outcome = outcomes[(size_t) i];
            const auto name = batch.inputs[i].getFileName();
            if (outcome.exitStatus == ExitStatus::ok)
            {
                ++rendered;
                audioSeconds += outcome.audioSeconds();
                if (const auto warning = FileRenderer::describeNonFiniteInput (batch.inputs[i], outcome); warning.isNotEmpty())
                    progress.printAlways ("quillaro-render: warning: " + warning);
                if (const auto heard = FileRenderer::describeHeardBase (batch.inputs[i], outcome); heard.isNotEmpty())
                    progress.print (heard);
            }
            else if (outcome.exitStatus != ExitStatus::interrupted)
            {
                failed.add (name);
                progress.printAlways ("quillaro-render: " + name + ": " + outcome.error);
            }
        }
        // Counts files that ended in any way, failed and interrupted ones included.
        return (int) finishedOrder.size();
    };

    while (busyWorkers.load() > 0)
    {
        const int finished = report();
        double sum = 0;
        for (const auto& d : done)
            sum += d.load();
        progress.setLabel (label (finished));
        progress.update (sum);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    for (auto& thread : threads)
        thread.join();
    // Once more after the join, for files that ended between the last poll and the last worker's
    // exit.
    report();
    progress.finish();

    // Interrupted files and files never started are in neither count. With 10 files, 6 rendered
    // and 1 failed, 7 is below 10 and the batch counts as interrupted, even though a file failed
    // too. An interrupt that comes after the last file has ended changes nothing.
    if (rendered + failed.size() < count)
    {
        progress.printAlways ("quillaro-render: interrupted; " + juce::String (rendered) + " of " + juce::String (count)
                              + " files were written, and no partial file is left");
        return ExitStatus::interrupted;
    }

    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
    // On POSIX systems std::clock adds up the processor time of all threads, so with several
    // workers this can exceed the wall time.
    const double cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    progress.print (juce::String (count) + " files -> " + directory.getFullPathName() + ": " + juce::String (rendered)
                    + " rendered" + (failed.isEmpty() ? juce::String() : ", " + juce::String (failed.size()) + " failed") + "; "
                    + juce::String (audioSeconds, 1) + " s of audio in " + juce::String (wallSeconds, 2) + " s, "
                    + juce::String (wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0, 1) + "x real time on "
                    + juce::String (workers) + (workers == 1 ? " thread" : " threads") + " ("
                    + juce::String (cpuSeconds > 0 ? audioSeconds / cpuSeconds : 0.0, 1) + "x per CPU second)");
    if (failed.isEmpty())
        return ExitStatus::ok;
    progress.printAlways ("quillaro-render: " + juce::String (failed.size()) + " of " + juce::String (count)
                          + (count == 1 ? " file" : " files") + " failed: " + failed.joinIntoString (", "));
    return ExitStatus::failed;
}
} // namespace quillaro
