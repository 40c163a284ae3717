// Many instances of the built VST3 bundle in one process for minutes, loaded through the
// framework's VST3 hosting as a DAW loads them: an audio thread renders each in turn in
// blocks of changing size while other threads automate their parameters, save and
// restore their states, open and close their windows and switch their layouts. One
// instance follows a fixed automation schedule at a fixed block size, and is rendered
// again offline by quillaro-render from that schedule. tools/soak.sh runs it.
#include "BlockTimes.h"
#include "ReplaySchedule.h"
#include "SoakInstance.h"
#include "host/HostedPlugins.h"

#if QUILLARO_SOAK_COUNTS_ALLOCATIONS
#    include "allocation/AllocationCount.h"
#endif

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <mutex>
#include <random>
#include <thread>
#include <time.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int smallestBlock = 32, largestBlock = 1024;
constexpr int replayBlock = 512;               // the replayed instance's, and the renderer's --block
constexpr double longestReplaySeconds = 60.0;  // of the replayed instance's audio kept for the check
constexpr double replayMeanEventSeconds = 1.5; // between two changes of one of its parameters
constexpr double slowBlockLimit = 10.0;        // times the median block's time
constexpr long blocksForAMedian = 50;
constexpr int referenceSteps = 4000;           // of the fixed computation after each block, about 6 us
constexpr double replayTolerance = 1e-6; // of the peak
constexpr int numParameters = 15;        // the plug-in's own; the wrapper's Bypass is the host's

// Between the message thread's own steps, which run outside any dispatched message.
constexpr int dispatchSliceMs = 10;
constexpr double stateEverySeconds = 0.04;
constexpr double windowEverySeconds = 0.15;
constexpr int mostWindowsOpen = 3;
constexpr double layoutEverySeconds = 0.3;

using Layout = std::pair<int, int>; // input and output channels
constexpr Layout layouts[] { { 1, 1 }, { 1, 2 }, { 2, 2 } };

double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// The same work every time, a chain of dependent steps that touches no memory: any time
// it takes beyond its median was taken from the thread by the machine (on a virtual
// machine, the host holding the virtual processor is counted as the thread's CPU time),
// and a block may have lost as much.
double referenceWork (double x) noexcept
{
    for (int i = 0; i < referenceSteps; ++i)
        x = x * 0.999999 + 1e-6;
    return x;
}

// Only this thread's time: a block that waits while the two cores run other threads is
// not a slow block.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Options
{
    double minutes = 2;
    int instances = 64;
    juce::String bundle, render, probe;
    juce::File workFolder;
    bool windows = true, desktopWindows = false;
};

// The first failure of each kind, for the summary and a reproduction.
struct Failures
{
    juce::StringArray lines;
    void add (const juce::String& line)
    {
        if (lines.size() < 20)
            lines.add (line);
    }
};

bool setLayout (juce::AudioPluginInstance& plugin, Layout layout)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.first));
    buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.second));
    return plugin.setBusesLayout (buses);
}

class Soak
{
public:
    explicit Soak (Options o) : options (std::move (o)), blockTimes (options.instances) {}

    bool load();
    void run();
    juce::String summary();

private:
    void renderLoop();
    void measureStall();
    void renderBlock (int index, SoakInstance& instance, std::mt19937& random);
    void automationLoop();
    void roundTripState (std::mt19937& random);
    void openOrCloseWindows (std::mt19937& random, double time);
    void switchLayout (std::mt19937& random);
    bool isReplaying (int index) const { return index == 0 && ! replayFinished.load(); }
    juce::String checkReplay();
    juce::String checkCounterSeesAllocations();

    Options options;
    std::vector<std::unique_ptr<SoakInstance>> instances;
    std::atomic<bool> stopping { false };

    // The replayed instance (index 0): stereo, fixed blocks, its input and output kept.
    ReplaySchedule schedule = ReplaySchedule::make (20240611, longestReplaySeconds, replayMeanEventSeconds);
    juce::AudioBuffer<float> replayInput { 2, (int) (longestReplaySeconds * sampleRate) };
    juce::AudioBuffer<float> replayOutput { 2, (int) (longestReplaySeconds * sampleRate) };
    std::atomic<bool> replayFinished { false };
    int replaySamples = 0;
    juce::String replayLine = "no replay";

    // The audio thread's.
    BlockTimes blockTimes;
    BlockTimes referenceTimes { 1 }; // the fixed computation's, as one instance's blocks of 32 samples
    double referenceSink = 1.0, longestStall = 0.0;
    juce::MidiBuffer midi;
    long blocks = 0, nonFiniteBlocks = 0, allocatingBlocks = 0, allocations = 0;

    std::atomic<long> automationEvents { 0 };
    long stateRoundTrips = 0, statesCompared = 0, stateMismatches = 0, windowsOpened = 0, layoutSwitches = 0;
    // Round trips left uncompared because a block of their instance ran meanwhile, and how
    // many of those saved another state: what the check would otherwise count as faults.
    long statesOverlappingABlock = 0, overlappingMismatches = 0;
    Failures failures;
    std::mutex audioFailuresLock; // taken only after a failure, never on a passing block
    Failures audioFailures;
};

bool Soak::load()
{
    HostedPlugins::vst3Bundle = options.bundle;
    for (int i = 0; i < options.instances; ++i)
    {
        auto instance = std::make_unique<SoakInstance> ((std::uint32_t) i + 1);
        instance->plugin = HostedPlugins::loadVst3 (nullptr, sampleRate, largestBlock);
        if (instance->plugin == nullptr)
        {
            std::fprintf (stderr, "soak: cannot load %s\n", options.bundle.toRawUTF8());
            return false;
        }
        auto& plugin = *instance->plugin;
        const auto parameters = plugin.getParameters();
        if (parameters.size() < numParameters)
            return false;

        // Every instance different: each space, Motion mode, DeReverb and Sync in turn,
        // and its own random values of the rest.
        std::mt19937 random ((std::uint32_t) i * 7919u + 17u);
        std::uniform_real_distribution<float> any (0.0f, 1.0f);
        for (int p = 0; p < numParameters; ++p)
            parameters[p]->setValueNotifyingHost (any (random));
        const auto set = [&] (const char* name, float plain) { HostedPlugins::setPlainValues (plugin, { { name, plain } }); };
        set ("Space", (float) (i % 7));
        set ("Motion", (float) ((i / 7) % 3));
        set ("DeReverb", (i / 2) % 2 == 0 ? 0.0f : 0.3f + 0.6f * any (random));
        set ("Sync to Picture", (float) ((i / 4) % 2));
        set ("Output", -6.0f + 12.0f * any (random));
        Layout layout = layouts[i % 3];

        if (i == 0)
        {
            for (const auto& course : schedule.getCourses())
                HostedPlugins::findParameter (plugin, course.name)->setValueNotifyingHost (course.normalisedAt (0.0));
            layout = { 2, 2 };
        }
        if (! setLayout (plugin, layout))
            return false;
        instance->inputChannels = layout.first;
        instance->outputChannels = layout.second;
        plugin.setPlayHead (&instance->playHead);
        plugin.prepareToPlay (sampleRate, largestBlock);
        instances.push_back (std::move (instance));
    }
    midi.ensureSize (1024);

    // The host's view of the choices must be the one the schedule writes.
    for (const auto& course : schedule.getCourses())
    {
        auto* parameter = HostedPlugins::findParameter (*instances[0]->plugin, course.name);
        const int steps = parameter->getNumSteps();
        if (course.isChoice() && steps != (int) (course.maximum - course.minimum) + 1)
        {
            std::fprintf (stderr, "soak: %s has %d steps, the schedule expects %g\n", course.name.toRawUTF8(), steps,
                          (double) (course.maximum - course.minimum) + 1);
            return false;
        }
    }
    return true;
}

void Soak::renderBlock (int index, SoakInstance& instance, std::mt19937& random)
{
    const bool replaying = isReplaying (index);
    const int size = replaying ? replayBlock : smallestBlock + (int) (random() % (largestBlock - smallestBlock + 1));
    const int channels = std::max (instance.inputChannels, instance.outputChannels);

    instance.input.fill (instance.buffer, instance.inputChannels, size);
    for (int ch = instance.inputChannels; ch < channels; ++ch)
        instance.buffer.clear (ch, 0, size);

    if (replaying)
    {
        // The schedule's values at the block's start, as quillaro-render sets them.
        const double seconds = (double) instance.position / sampleRate;
        auto parameters = instance.plugin->getParameters();
        for (int p = 0; p < numParameters; ++p)
        {
            const float value = schedule.getCourses()[(size_t) p].normalisedAt (seconds);
            if (value != parameters[p]->getValue())
                parameters[p]->setValue (value);
        }
        for (int ch = 0; ch < 2; ++ch)
            replayInput.copyFrom (ch, (int) instance.position, instance.buffer, ch, 0, size);
    }

    instance.playHead.samples = instance.position;
    juce::AudioBuffer<float> view (instance.buffer.getArrayOfWritePointers(), channels, size);
    long allocated = 0;
    const double start = threadSeconds();
    {
#if QUILLARO_SOAK_COUNTS_ALLOCATIONS
        AllocationCount count;
        instance.plugin->processBlock (view, midi);
        allocated = count.read();
#else
        instance.plugin->processBlock (view, midi);
#endif
    }
    const double took = threadSeconds() - start;

    bool finite = true;
    for (int ch = 0; ch < instance.outputChannels; ++ch)
        for (int i = 0; i < size; ++i)
            finite = finite && std::isfinite (view.getSample (ch, i));

    // glibc gives a loaded module's thread-local storage to a thread on its first use
    // there, from the heap: once, in the first block this thread renders.
    if (blocks == 0)
        allocated = 0;

    if (! finite || allocated > 0)
    {
        const std::scoped_lock lock (audioFailuresLock);
        const auto where = "instance " + juce::String (index) + " (" + juce::String (instance.inputChannels) + " in, "
                           + juce::String (instance.outputChannels) + " out), block of " + juce::String (size) + " at sample "
                           + juce::String (instance.position);
        if (! finite && nonFiniteBlocks++ == 0)
            audioFailures.add ("a sample that is not finite: " + where);
        if (allocated > 0 && allocatingBlocks++ == 0)
            audioFailures.add (juce::String (allocated) + " allocations in processBlock: " + where);
        allocations += allocated;
    }

    if (instance.firstBlockAfterPrepare)
        instance.firstBlockAfterPrepare = false;
    else
        blockTimes.add (index, size, took, longestStall);

    if (replaying)
    {
        for (int ch = 0; ch < 2; ++ch)
            replayOutput.copyFrom (ch, (int) instance.position, view, ch, 0, size);
        replaySamples = (int) instance.position + size;
        if (replaySamples + replayBlock > replayOutput.getNumSamples())
            replayFinished = true;
    }
    instance.position += size;
    ++instance.blocksRendered;
    ++blocks;
}

void Soak::renderLoop()
{
    std::mt19937 random (1);
    while (! stopping.load())
        for (int index = 0; index < (int) instances.size(); ++index)
        {
            auto& instance = *instances[(size_t) index];
            int expected = SoakInstance::idle;
            if (! instance.state.compare_exchange_strong (expected, SoakInstance::rendering))
                continue; // stopped for a new layout
            instance.blocksStarted.fetch_add (1);
            renderBlock (index, instance, random);
            instance.state.store (SoakInstance::idle);
            measureStall();
        }
}

// Times the fixed computation, and keeps the longest time beyond its median that the
// machine has taken from the thread so far: the allowance of every later block.
void Soak::measureStall()
{
    const double start = threadSeconds();
    referenceSink = referenceWork (referenceSink);
    referenceTimes.add (0, smallestBlock, threadSeconds() - start);
    if (referenceTimes.blocksIn (0, smallestBlock) % blocksForAMedian == 0)
    {
        const auto reference = referenceTimes.worst (blocksForAMedian);
        longestStall = std::max (0.0, reference.seconds - reference.medianSecondsPerSample * smallestBlock);
    }
}

// Jumps and ramps of every parameter of every instance but the replayed one, at random
// times, as a host's automation lanes and a control surface send them.
void Soak::automationLoop()
{
    struct Ramp
    {
        SoakInstance* instance = nullptr;
        juce::AudioProcessorParameter* parameter = nullptr;
        float from = 0, to = 0;
        double start = 0, length = 1;
    };
    std::array<Ramp, 32> ramps {};
    std::mt19937 random (2);
    std::uniform_real_distribution<float> any (0.0f, 1.0f);
    const auto setValue = [] (SoakInstance& instance, juce::AudioProcessorParameter& parameter, float value)
    {
        instance.automationSequence.fetch_add (1);
        parameter.setValueNotifyingHost (value);
        instance.automationSequence.fetch_add (1);
    };

    while (! stopping.load())
    {
        const double time = now();
        for (auto& ramp : ramps)
            if (ramp.instance != nullptr)
            {
                const float along = (float) std::min (1.0, (time - ramp.start) / ramp.length);
                setValue (*ramp.instance, *ramp.parameter, ramp.from + along * (ramp.to - ramp.from));
                if (along >= 1.0f)
                    ramp.instance = nullptr;
            }

        for (int event = 0; event < 3; ++event)
        {
            const int index = (int) (random() % instances.size());
            if (isReplaying (index))
                continue;
            auto& instance = *instances[(size_t) index];
            auto* parameter = instance.plugin->getParameters()[(int) (random() % numParameters)];
            const float target = any (random);
            auto free = std::find_if (ramps.begin(), ramps.end(), [] (const Ramp& r) { return r.instance == nullptr; });
            if (random() % 2 == 0 || free == ramps.end())
                setValue (instance, *parameter, target);
            else
                *free = { &instance, parameter, parameter->getValue(), target, time, 0.02 + 0.8 * any (random) };
            ++automationEvents;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void Soak::roundTripState (std::mt19937& random)
{
    const int from = (int) (random() % instances.size());
    const int to = (int) (random() % instances.size());
    if (from == to || isReplaying (to))
        return;
    auto& target = *instances[(size_t) to];
    juce::MemoryBlock saved, restored;
    instances[(size_t) from]->plugin->getStateInformation (saved);
    const unsigned before = target.automationSequence.load();
    const long blocksBefore = target.blocksRendered.load();
    target.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    target.plugin->getStateInformation (restored);
    const long blocksStartedAfter = target.blocksStarted.load();
    ++stateRoundTrips;
    // It saves what it was given, unless the automation moved a parameter meanwhile, it
    // has not played since it was prepared (see SoakInstance::blocksWhenPrepared), or a
    // block of it ran during the round trip. The host hands a block the changes that the
    // automation sent since the last one, before the restore too, and the block sets them
    // as it starts; counting only the blocks that had ended missed a block that started
    // after the restore and was still running when the state was saved again.
    if (before % 2 != 0 || target.automationSequence.load() != before || blocksBefore == target.blocksWhenPrepared)
        return;
    if (blocksStartedAfter != blocksBefore)
    {
        ++statesOverlappingABlock;
        if (restored != saved)
            ++overlappingMismatches;
        return;
    }
    ++statesCompared;
    if (restored != saved && stateMismatches++ == 0)
    {
        options.workFolder.createDirectory();
        options.workFolder.getChildFile ("state-given.bin").replaceWithData (saved.getData(), saved.getSize());
        options.workFolder.getChildFile ("state-saved-again.bin").replaceWithData (restored.getData(), restored.getSize());
        failures.add ("instance " + juce::String (to) + " saved another state than instance " + juce::String (from)
                      + "'s, which it was given (" + juce::String ((int) saved.getSize()) + " and "
                      + juce::String ((int) restored.getSize()) + " bytes: state-given.bin and state-saved-again.bin in "
                      + options.workFolder.getFullPathName() + ")");
    }
}

void Soak::openOrCloseWindows (std::mt19937& random, double time)
{
    int open = 0;
    for (auto& instance : instances)
        if (instance->editor != nullptr)
        {
            if (time >= instance->editorClosesAt)
                instance->editor.reset();
            else
                ++open;
        }
    if (open >= mostWindowsOpen)
        return;

    auto& instance = *instances[random() % instances.size()];
    if (instance.editor != nullptr)
        return;
    instance.editor.reset (instance.plugin->createEditorIfNeeded());
    if (instance.editor == nullptr)
    {
        failures.add ("instance has no window");
        return;
    }
    // Headless, the framework still builds the window and all its components, timers and
    // update check; on the desktop (a display, such as Xvfb's) the plug-in's view attaches.
    if (options.desktopWindows)
    {
        instance.editor->setTopLeftPosition (20 + (int) (random() % 400), 20 + (int) (random() % 300));
        instance.editor->addToDesktop (0);
        instance.editor->setVisible (true);
    }
    instance.editorClosesAt = time + 0.2 + 1.3 * (double) (random() % 1000) / 1000.0;
    ++windowsOpened;
}

void Soak::switchLayout (std::mt19937& random)
{
    const int index = 1 + (int) (random() % (instances.size() - 1));
    auto& instance = *instances[(size_t) index];
    // Stopped between two of its blocks: the audio thread holds it for one block at most.
    for (int expected = SoakInstance::idle;
         ! instance.state.compare_exchange_weak (expected, SoakInstance::reconfiguring);
         expected = SoakInstance::idle)
        std::this_thread::yield();

    const Layout current { instance.inputChannels, instance.outputChannels };
    Layout next = current;
    while (next == current)
        next = layouts[random() % 3];
    auto& plugin = *instance.plugin;
    plugin.releaseResources();
    if (setLayout (plugin, next))
    {
        instance.inputChannels = next.first;
        instance.outputChannels = next.second;
        ++layoutSwitches;
    }
    else
    {
        failures.add ("instance " + juce::String (index) + " refused " + juce::String (next.first) + " in, "
                      + juce::String (next.second) + " out");
    }
    plugin.prepareToPlay (sampleRate, largestBlock);
    instance.firstBlockAfterPrepare = true;
    instance.blocksWhenPrepared = instance.blocksRendered.load();
    instance.state.store (SoakInstance::idle);
}

void Soak::run()
{
    std::thread audio ([this] { renderLoop(); });
    std::thread automation ([this] { automationLoop(); });

    std::mt19937 random (3);
    const double start = now(), end = start + 60.0 * options.minutes;
    double nextState = start, nextWindow = start, nextLayout = start;
    for (double time = now(); time < end; time = now())
    {
        // The framework's messages, timers and the plug-ins' run-loop events; then the
        // host's own steps, outside any of them, as a host's user interface runs them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (dispatchSliceMs);
        if (time >= nextState)
            roundTripState (random), nextState += stateEverySeconds;
        if (time >= nextWindow && options.windows)
            openOrCloseWindows (random, time), nextWindow += windowEverySeconds;
        if (time >= nextLayout)
            switchLayout (random), nextLayout += layoutEverySeconds;
    }

    stopping = true;
    automation.join();
    audio.join();
    for (auto& instance : instances)
        instance->editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

juce::String Soak::checkReplay()
{
    if (replaySamples < (int) sampleRate)
        return "the replayed instance rendered less than a second";

    const auto folder = options.workFolder;
    folder.createDirectory();
    const auto inputFile = folder.getChildFile ("replay-input.wav");
    const auto outputFile = folder.getChildFile ("replay-rendered.wav");
    const auto soakFile = folder.getChildFile ("replay-hosted.wav");
    const auto automationFile = folder.getChildFile ("replay-automation.tsv");
    schedule.writeTsv (automationFile);

    const auto write = [&] (const juce::File& file, const juce::AudioBuffer<float>& buffer)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        return writer->writeFromAudioSampleBuffer (buffer, 0, replaySamples);
    };
    if (! write (inputFile, replayInput) || ! write (soakFile, replayOutput))
        return "cannot write the replay's files in " + folder.getFullPathName();

    juce::ChildProcess renderer;
    const juce::StringArray command { options.render,  "-q",
                                      "--block",       juce::String (replayBlock),
                                      "--tail",        "0",
                                      "--automation",  automationFile.getFullPathName(),
                                      inputFile.getFullPathName(), outputFile.getFullPathName() };
    if (! renderer.start (command) || ! renderer.waitForProcessToFinish (600000) || renderer.getExitCode() != 0)
        return "quillaro-render failed on the replay: " + command.joinIntoString (" ") + "\n" + renderer.readAllProcessOutput();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (outputFile.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples != replaySamples || reader->numChannels != 2)
        return "the renderer's replay is not " + juce::String (replaySamples) + " stereo samples";
    juce::AudioBuffer<float> rendered (2, replaySamples);
    reader->read (&rendered, 0, replaySamples, 0, true, true);

    float peak = 0, worst = 0;
    int worstAt = 0, firstAt = -1;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max (peak, rendered.getMagnitude (ch, 0, replaySamples));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < replaySamples; ++i)
        {
            const float difference = std::abs (rendered.getSample (ch, i) - replayOutput.getSample (ch, i));
            if (difference > worst)
                worst = difference, worstAt = i;
            if (difference > replayTolerance * peak && (firstAt < 0 || i < firstAt))
                firstAt = i;
        }
    const double seconds = replaySamples / sampleRate;
    replayLine = juce::String (seconds, 1) + " s replayed, " + juce::String (schedule.countEvents (seconds))
                 + " scheduled changes, within " + juce::String (worst / std::max (peak, 1e-30f), 2, true) + " of the peak";
    if (firstAt >= 0)
        return "the replay differs from quillaro-render by " + juce::String (worst / peak, 2, true) + " of the peak (at "
               + juce::String (worstAt / sampleRate, 4) + " s, first beyond 1e-6 at " + juce::String (firstAt / sampleRate, 4)
               + " s); files in " + folder.getFullPathName();
    return {};
}

// The counter must see a hosted plug-in's allocations, or its zero means nothing: the
// plug-in built to allocate in every block (tests/probe) must be caught.
juce::String Soak::checkCounterSeesAllocations()
{
#if QUILLARO_SOAK_COUNTS_ALLOCATIONS
    if (options.probe.isEmpty())
        return {};
    HostedPlugins::vst3Bundle = options.probe;
    auto probe = HostedPlugins::loadVst3 (nullptr, sampleRate, 256);
    HostedPlugins::vst3Bundle = options.bundle;
    if (probe == nullptr)
        return "cannot load the allocating probe " + options.probe;
    probe->prepareToPlay (sampleRate, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    long seen = 0;
    for (int block = 0; block < 4; ++block)
    {
        AllocationCount count;
        probe->processBlock (buffer, midi);
        seen += count.read();
    }
    probe->releaseResources();
    if (seen == 0)
        return "the allocation counter saw none of the probe's allocations: its zero means nothing";
#endif
    return {};
}

juce::String Soak::summary()
{
    // A sanitizer's runtime stops every thread now and then for its own work; its block
    // times say nothing about the plug-in's.
#if QUILLARO_SOAK_COUNTS_ALLOCATIONS
    constexpr bool sanitized = false;
#else
    constexpr bool sanitized = true;
#endif
    auto all = audioFailures.lines;
    all.addArray (failures.lines);
    if (const auto probe = checkCounterSeesAllocations(); probe.isNotEmpty())
        all.add (probe);
    if (const auto replay = checkReplay(); replay.isNotEmpty())
        all.add (replay);

    const auto worst = blockTimes.worst (blocksForAMedian);
    const auto reference = referenceTimes.worst (blocksForAMedian);
    std::fprintf (stderr,
                  "soak: blocks over %gx their median: %ld of %ld; the fixed computation over %gx its median: %ld of %ld, "
                  "its longest stall %.0f us\n",
                  slowBlockLimit, blockTimes.countAbove (slowBlockLimit, blocksForAMedian), blocks, slowBlockLimit,
                  referenceTimes.countAbove (slowBlockLimit, blocksForAMedian), reference.blocks, longestStall * 1e6);
    if (worst.instance < 0)
        all.add ("no group of blocks was large enough for a median");
    else if (worst.ratio > slowBlockLimit && ! sanitized)
        all.add ("a block of instance " + juce::String (worst.instance) + " took " + juce::String (worst.seconds * 1e6, 1)
                 + " us for " + juce::String (worst.blockSize) + " samples, " + juce::String (worst.ratio, 1)
                 + " times the median of its " + juce::String (worst.blocks) + " blocks of that size beyond the "
                 + juce::String (juce::roundToInt (worst.allowanceSeconds * 1e6)) + " us that the machine took from the thread at most");

    juce::String line;
    line << "soak: " << (int) instances.size() << " instances, " << blocks << " blocks, " << automationEvents.load()
         << " automation events, " << stateRoundTrips << " state round trips (" << statesCompared << " compared), " << windowsOpened << " windows opened, "
         << layoutSwitches << " layout switches, worst block " << juce::String (worst.ratio, 1) << "x the median (instance "
         << worst.instance << ", " << worst.blockSize << " samples, beyond stalls of " << juce::roundToInt (worst.allowanceSeconds * 1e6)
         << " us" << (sanitized ? ", not judged under a sanitizer" : "") << "), ";
#if QUILLARO_SOAK_COUNTS_ALLOCATIONS
    line << allocations << " allocations in processBlock, ";
#else
    line << "allocations not counted beside a sanitizer, ";
#endif
    line << replayLine << ": " << (all.isEmpty() ? "passed" : "failed");
    std::fprintf (stderr, "soak: %ld state round trips overlapped a block of their instance and were not compared; %ld of them saved another state\n",
                  statesOverlappingABlock, overlappingMismatches);
    for (const auto& failure : all)
        std::fprintf (stderr, "soak: failed: %s\n", failure.toRawUTF8());
    return line;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Options options;
    options.bundle = QUILLARO_VST3_BUNDLE;
#ifdef QUILLARO_ALLOCATING_PROBE
    options.probe = QUILLARO_ALLOCATING_PROBE;
#endif
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (argv[i + 1]);
        if (name == "--minutes")
            options.minutes = value.getDoubleValue();
        else if (name == "--instances")
            options.instances = std::max (2, value.getIntValue());
        else if (name == "--bundle")
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (name == "--render")
            options.render = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (name == "--probe")
            options.probe = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName();
        else if (name == "--windows")
            options.windows = value != "off", options.desktopWindows = value == "desktop";
        else if (name == "--work")
            options.workFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
        {
            std::fprintf (stderr, "soak: unknown option %s\n", name.toRawUTF8());
            return 2;
        }
    }
    if (options.render.isEmpty() || options.workFolder == juce::File())
    {
        std::fprintf (stderr, "usage: QuillaroSoakHost --render quillaro-render --work DIR [--minutes M] [--instances N] "
                              "[--windows on|off|desktop] [--bundle B.vst3] [--probe P.vst3]\n");
        return 2;
    }
#if QUILLARO_KEEP_PLUGIN_MODULES_LOADED
    HostedPlugins::keepModulesLoaded (options.bundle);
#endif

    int status = 1;
    {
        Soak soak (options);
        if (soak.load())
        {
            soak.run();
            const auto line = soak.summary();
            std::printf ("%s\n", line.toRawUTF8());
            status = line.endsWith ("passed") ? 0 : 1;
        }
    }
    return status;
}
