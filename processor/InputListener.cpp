/*
 * Gathers the plug-in's input on the audio thread and has a separate thread turn it into distance
 * estimates. push() writes a mono mix into the FIFO, and run() wakes at each poll, has drain()
 * move the louder pieces into the kept sound, and calls the estimator and then the callback once
 * enough has come in. The `listening` flag gates the writer, while `quit`, guarded by the mutex,
 * ends the worker. start() and stop() belong to one controlling thread.
 */
#include "processor/InputListener.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <system_error>

namespace quillaro
{
namespace
{
// How often the thread looks into the FIFO: the audio thread never signals it, since a
// signal may enter the kernel.
constexpr auto pollInterval = std::chrono::milliseconds (40);

// Pieces of input this quiet are a stopped transport, not sound: kept, they would count
// as pauses of the source and tilt the estimate.
constexpr int silencePiece = 1024;
// Compared with a piece's peak, which is never below its RMS, so a piece that is dropped also has
// an RMS under this threshold.
constexpr float silentPeak = listen::DistanceEstimator::silenceRms;
} // namespace

InputListener::InputListener() = default;

// Destroying a std::thread that is still joinable would terminate the process.
InputListener::~InputListener() { stop(); }

void InputListener::setSampleRate (double rate) noexcept
{
    if (rate > 0.0)
        sampleRate.store (rate);
}

bool InputListener::start (ResultCallback onResult)
{
    // Joining the old worker first leaves the FIFO without a reader and lets `worker` be assigned
    // again.
    stop();

    if (fifoBuffer.empty())
        fifoBuffer.assign ((size_t) fifoSamples, 0.0f);

    // Whatever an earlier listening left unread belongs to it. Only this side reads, and
    // the writer is off, so the indices are not reset under a writer's feet.
    fifo.finishedRead (fifo.getNumReady());
    dropped.store (0);
    answers.store (0);
    {
        const std::lock_guard<std::mutex> lock (wakeLock);
        quit = false;
    }

    try
    {
        worker = std::thread ([this, callback = std::move (onResult)] { run (callback); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    // Set last: the release store pairs with the acquire in push(), so a block that sees true also
    // sees the allocated buffer.
    listening.store (true, std::memory_order_release);
    return true;
}

// Must not be called from the result callback, since the worker would then be joining itself.
void InputListener::stop()
{
    listening.store (false, std::memory_order_release);
    {
        const std::lock_guard<std::mutex> lock (wakeLock);
        quit = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void InputListener::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! listening.load (std::memory_order_acquire) || numChannels <= 0 || numSamples <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // The free space may wrap round the buffer's end: with 100 slots before it, a block of 256 is
    // split into 100 and 156. When space runs short, the block's tail is dropped.
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    const auto gain = 1.0f / (float) numChannels;

    const auto mix = [&] (int destination, int from, int count)
    {
        auto* out = fifoBuffer.data() + destination;
        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                sum += channels[ch][from + i];
            out[i] = sum * gain;
        }
    };
    mix (start1, 0, size1);
    mix (start2, size1, size2);
    fifo.finishedWrite (size1 + size2);

    if (size1 + size2 < numSamples)
        dropped.fetch_add (numSamples - size1 - size2, std::memory_order_relaxed);
}

int InputListener::drain()
{
    const auto ready = fifo.getNumReady();
    if (ready <= 0)
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    chunk.assign (fifoBuffer.begin() + start1, fifoBuffer.begin() + start1 + size1);
    chunk.insert (chunk.end(), fifoBuffer.begin() + start2, fifoBuffer.begin() + start2 + size2);
    fifo.finishedRead (size1 + size2);

    int kept = 0;
    // Pieces are counted from the start of each drain, and the last may be short: 2500 samples
    // give 1024, 1024 and 452.
    for (size_t at = 0; at < chunk.size(); at += silencePiece)
    {
        const auto end = std::min (chunk.size(), at + silencePiece);
        const auto loudest = std::accumulate (chunk.begin() + (long) at, chunk.begin() + (long) end, 0.0f,
                                              [] (float peak, float x) { return std::max (peak, std::abs (x)); });
        if (loudest < silentPeak)
            continue;
        heard.insert (heard.end(), chunk.begin() + (long) at, chunk.begin() + (long) end);
        // Skipped silence is not counted, so it never brings the next analysis closer.
        kept += (int) (end - at);
    }
    return kept;
}

void InputListener::run (ResultCallback onResult)
{
    heard.clear();
    double heardRate = sampleRate.load();
    long sinceAnalysis = 0;
    bool answered = false;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (wakeLock);
            wake.wait_for (lock, pollInterval, [this] { return quit; });
            if (quit)
                return;
        }

        const auto rate = sampleRate.load();
        if (std::abs (rate - heardRate) > 0.5)
        {
            // Sound at two rates is no recording; start over at the new one.
            heard.clear();
            heardRate = rate;
            sinceAnalysis = 0;
            answered = false;
        }

        sinceAnalysis += drain();

        const auto keep = (size_t) (keptSeconds * heardRate);
        if (heard.size() > keep)
            heard.erase (heard.begin(), heard.begin() + (long) (heard.size() - keep));

        // At 48 kHz the first answer needs 192000 kept samples, and each later one 72000 more.
        const auto due = answered ? analysisIntervalSeconds : firstAnalysisSeconds;
        if ((double) heard.size() < firstAnalysisSeconds * heardRate || (double) sinceAnalysis < due * heardRate)
            continue;

        const float* channels[] { heard.data() };
        const auto estimate = listen::DistanceEstimator::estimate (channels, 1, (int) heard.size(), heardRate);
        sinceAnalysis = 0;
        answered = true;
        if (onResult != nullptr)
            onResult (estimate);
        ++answers;
    }
}
} // namespace quillaro
