#include "EditorTestSupport.h"
#include "ListenTestSupport.h"

#include <atomic>
#include <thread>

using namespace quillaro;
using namespace quillaro::listen_test;

namespace
{
// A host's audio thread: renders the material in a loop until told to stop.
struct AudioThread
{
    AudioThread (QuillaroAudioProcessor& p, juce::AudioBuffer<float> m) : processor (p), material (std::move (m))
    {
        thread = std::thread (
            [this]
            {
                juce::MidiBuffer midi;
                juce::AudioBuffer<float> block (2, 256);
                for (int start = 0; ! stopping; start = (start + 256) % (material.getNumSamples() - 256))
                {
                    for (int ch = 0; ch < 2; ++ch)
                        block.copyFrom (ch, 0, material, ch, start, 256);
                    processor.processBlock (block, midi);
                    ++blocks;
                    // About four times real time, so that the listening thread keeps up.
                    std::this_thread::sleep_for (std::chrono::microseconds (1300));
                }
            });
    }
    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    QuillaroAudioProcessor& processor;
    juce::AudioBuffer<float> material;
    std::atomic<bool> stopping { false };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};
} // namespace

// The window closes while the input plays and the listening thread is idle, in an
// analysis, or has an answer waiting in the message queue: the thread ends with the
// window, the audio thread never stops, and the waiting answer finds no window.
TEST (ListenThreads, ClosingTheWindowWhileListeningIsSafe)
{
    QuillaroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, notesInARoom (3.0, 48000.0));

    for (const int answersBeforeClosing : { 0, 1, 2 })
    {
        SCOPED_TRACE (answersBeforeClosing);
        auto editor = std::make_unique<QuillaroAudioProcessorEditor> (processor, nullptr);
        auto& button = editor_test::listenButton (*editor);
        button.triggerClick();
        dispatchPending();
        auto& listener = processor.getInputListener();
        ASSERT_TRUE (listener.isListening());

        // The answers are posted but not handled before the window closes.
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        while (listener.getNumAnswers() < answersBeforeClosing && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        ASSERT_GE (listener.getNumAnswers(), answersBeforeClosing);

        editor.reset();
        EXPECT_FALSE (listener.isListening());
        const auto answers = listener.getNumAnswers();
        dispatchPending();

        // No answer comes after the close, and the audio goes on.
        const auto blocks = audio.blocks.load();
        juce::Thread::sleep (300);
        EXPECT_EQ (listener.getNumAnswers(), answers);
        EXPECT_GT (audio.blocks.load(), blocks);
    }
}

// Listening started and stopped over and over while blocks render on another thread.
TEST (ListenThreads, StartAndStopRaceTheAudioThread)
{
    QuillaroAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    AudioThread audio (processor, notesInARoom (2.0, 48000.0));
    auto& listener = processor.getInputListener();

    for (int round = 0; round < 50; ++round)
    {
        ASSERT_TRUE (listener.start ([] (const InputListener::Estimate&) {}));
        juce::Thread::sleep (round % 7);
        listener.stop();
        EXPECT_FALSE (listener.isListening());
    }
    EXPECT_GT (audio.blocks.load(), 0);
}
