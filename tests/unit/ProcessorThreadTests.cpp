#include "ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace quillaro;

// A host moves parameters from its automation or UI thread and saves the project from
// another while the audio thread renders. Run under ThreadSanitizer as well.
TEST (ProcessorThreads, ParametersChangedAndStateSavedWhileBlocksRender)
{
    ProcessorRig rig (2, 2);
    auto& parameters = rig.processor.getParameters();

    // Round r sets parameter i to a value that differs from round to round.
    const auto valueFor = [] (int round, int index) { return (float) ((round * 7 + index * 13) % 101) / 100.0f; };
    constexpr int rounds = 300;

    std::atomic<bool> writing { true };
    std::atomic<int> statesSaved { 0 }, statesDamaged { 0 };

    std::thread automation (
        [&]
        {
            for (int round = 0; round < rounds; ++round)
                for (int i = 0; i < parameters.size(); ++i)
                    parameters[i]->setValueNotifyingHost (valueFor (round, i));
            writing = false;
        });

    std::thread saving (
        [&]
        {
            while (writing)
            {
                juce::MemoryBlock block;
                rig.processor.getStateInformation (block);
                const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                if (xml == nullptr || xml->getNumChildElements() != parameters.size())
                    ++statesDamaged;
                ++statesSaved;
            }
        });

    juce::MidiBuffer midi;
    int blocks = 0, nonFinite = 0;
    while (writing || blocks == 0)
    {
        auto buffer = noiseBuffer (2, 64, (unsigned) blocks);
        rig.processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                nonFinite += std::isfinite (buffer.getSample (ch, n)) ? 0 : 1;
        ++blocks;
    }

    automation.join();
    saving.join();

    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (statesDamaged.load(), 0) << "of " << statesSaved.load() << " saved states";

    // Nothing written from the other thread is lost: the last values rule the next block
    // exactly as in a processor that was given them on its own thread.
    ProcessorRig reference (2, 2);
    for (int i = 0; i < parameters.size(); ++i)
    {
        reference.processor.getParameters()[i]->setValueNotifyingHost (valueFor (rounds - 1, i));
        EXPECT_EQ (parameters[i]->getValue(), reference.processor.getParameters()[i]->getValue()) << i;
    }

    rig.processor.prepareToPlay (48000.0, 512);
    auto rendered = noiseBuffer (2, 4096, 7);
    auto expected = rendered;
    rig.render (rendered, 512);
    reference.render (expected, 512);
    EXPECT_TRUE (sameSamples (rendered, 0, expected, 0) && sameSamples (rendered, 1, expected, 1));
}
