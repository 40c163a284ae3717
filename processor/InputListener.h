#pragma once

#include "listen/DistanceEstimator.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillaro
{
// Listens to the plug-in's input for the distance estimator while the window asks it to.
//
// The audio thread only copies a mono mix of its input into a lock-free FIFO, and only
// while listening; the buffer is allocated on the first start and kept until the end, so
// a block that races a stop or a restart still writes into live memory. A thread of its
// own drains the FIFO, keeps the latest stretch of sound and asks the estimator about it
// once enough has come in, then again after every further stretch.
class InputListener
{
public:
    using Estimate = listen::DistanceEstimator::Estimate;
    // Called on the listening thread; never after stop() has returned.
    using ResultCallback = std::function<void (const Estimate&)>;

    static constexpr double firstAnalysisSeconds = 4.0; // of sound before the first answer
    static constexpr double analysisIntervalSeconds = 1.5; // of further sound between answers
    static constexpr double keptSeconds = 15.0;          // the latest sound heard; bounds the analysis time
    static constexpr int fifoSamples = 1 << 17;          // over half a second at 192 kHz

    InputListener();
    ~InputListener();

    // The sample rate the input arrives at; from prepareToPlay.
    void setSampleRate (double sampleRate) noexcept;

    // Starts listening afresh, stopping a listening that runs. False when no thread could
    // be started. Not on the audio thread.
    bool start (ResultCallback onResult);
    // Ends listening and waits for the thread, which may be inside an analysis. Not on
    // the audio thread.
    void stop();
    bool isListening() const noexcept { return listening.load (std::memory_order_acquire); }

    // The audio thread's whole part: copies the block's mono mix while listening.
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Samples that arrived while the FIFO was full, since the last start.
    int getDroppedSamples() const noexcept { return dropped.load (std::memory_order_relaxed); }
    // Samples in the FIFO that the listening thread has not taken yet.
    int getPendingSamples() const noexcept { return fifo.getNumReady(); }
    // Answers given since the last start, counted once each callback has returned.
    int getNumAnswers() const noexcept { return answers.load(); }

private:
    void run (ResultCallback onResult);
    // Moves what the FIFO holds into the kept sound; returns how many samples came.
    int drain();

    std::atomic<bool> listening { false };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> dropped { 0 };
    std::atomic<int> answers { 0 };

    juce::AbstractFifo fifo { fifoSamples };
    std::vector<float> fifoBuffer;

    // The listening thread's own.
    std::vector<float> heard;
    std::vector<float> chunk;

    std::thread worker;
    std::mutex wakeLock;
    std::condition_variable wake;
    bool quit = false; // under wakeLock

    JUCE_DECLARE_NON_COPYABLE (InputListener)
};
} // namespace quillaro
