// No allocation in processBlock after preparation, counted on the testing thread by
// AllocationCount.
#include "allocation/AllocationCount.h"
#include "unit/EditorTestSupport.h"
#include "unit/ListenTestSupport.h"
#include "unit/ProcessorRig.h"
#include "editor/QuillaroAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace quillaro;

TEST (ProcessorAllocation, TheCounterSeesAllocations)
{
    AllocationCount count;
    // Held in volatile pointers, so that the compiler cannot leave the pairs out.
    int* volatile p = new int (3);
    delete p;
    void* volatile q = std::malloc (16);
    std::free (q);
    EXPECT_EQ (count.read(), 2);
}

TEST (ProcessorAllocation, ProcessBlockAllocatesNothingAfterPreparation)
{
    // Parameter sets that switch every branch of the block: moves both ways and none,
    // DeReverb on and off, auto gain on and off, extreme tone settings.
    struct Settings
    {
        float base, target, deReverb, autoGain, focus, air, detail, roomCharacter, output;
    };
    const Settings settings[] {
        { 1, 1, 0, 1, 0, 0, 0, 0, 0 },    { 1, 10, 0, 1, 0.5f, 0, 0, 0, 0 },    { 10, 1, 0.5f, 1, 0, 0, 0, 0, 0 },
        { 1, 20, 1, 0, 1, 1, 1, 10, 24 }, { 20, 0, 0, 1, -1, -1, -1, -5, -24 }, { 0, 10.5f, 0.2f, 1, 0, 0.3f, 0, 3, 0 },
    };
    const int blockSizes[] { 1, 17, 64, 512, 2048 };
    const struct
    {
        int inputs, outputs;
    } layouts[] { { 2, 2 }, { 1, 2 }, { 1, 1 } };

    for (const auto& layout : layouts)
    {
        ProcessorRig rig (layout.inputs, layout.outputs, 44100.0);
        juce::MidiBuffer midi;
        std::vector<juce::AudioBuffer<float>> buffers;
        for (int size : blockSizes)
            buffers.push_back (noiseBuffer (std::max (layout.inputs, layout.outputs), size));

        for (int pass = 0; pass < 2; ++pass)
        {
            // The first block after a fresh preparation as well.
            rig.processor.prepareToPlay (pass == 0 ? 44100.0 : 96000.0, 512);
            for (const auto& s : settings)
            {
                rig.set (ParameterIds::initialDistance, s.base);
                rig.set (ParameterIds::distanceOffset, s.target);
                rig.set (ParameterIds::deReverb, s.deReverb);
                rig.set (ParameterIds::autoGain, s.autoGain);
                rig.set (ParameterIds::focus, s.focus);
                rig.set (ParameterIds::air, s.air);
                rig.set (ParameterIds::detail, s.detail);
                rig.set (ParameterIds::roomCharacter, s.roomCharacter);
                rig.set (ParameterIds::output, s.output);
                for (auto& buffer : buffers)
                {
                    AllocationCount count;
                    rig.processor.processBlock (buffer, midi);
                    ASSERT_EQ (count.read(), 0) << layout.inputs << " in, " << layout.outputs << " out, block of "
                                                << buffer.getNumSamples() << ", " << s.base << " m -> " << s.target << " m";
                }
            }
        }
    }
}

TEST (ProcessorAllocation, NothingAllocatesWhileAMoveGlidesOrCrossfades)
{
    // Move and Output change at every block start, with jumps across the whole range, so
    // that every read moves, fades overlap their waits and the coefficients blend.
    for (const float motion : { 1.0f, 2.0f })
        for (const auto layout : { std::pair { 2, 2 }, std::pair { 1, 2 }, std::pair { 1, 1 } })
            for (int size : { 1, 37, 64, 512 })
            {
                ProcessorRig rig (layout.first, layout.second, 48000.0);
                rig.set (ParameterIds::motion, motion);
                rig.set (ParameterIds::deReverb, 0.5f);
                rig.processor.prepareToPlay (48000.0, size);
                auto buffer = noiseBuffer (std::max (layout.first, layout.second), size);
                juce::MidiBuffer midi;
                const int blocks = 96000 / size;
                for (int block = 0; block < blocks; ++block)
                {
                    const float along = static_cast<float> (block) / static_cast<float> (blocks);
                    rig.set (ParameterIds::distanceOffset, along < 0.4f ? 1.0f + 40.0f * along : (along < 0.7f ? 20.0f : 0.5f));
                    rig.set (ParameterIds::output, along < 0.5f ? -6.0f : 6.0f);
                    AllocationCount count;
                    rig.processor.processBlock (buffer, midi);
                    ASSERT_EQ (count.read(), 0) << "motion " << motion << ", " << layout.first << " in, " << layout.second
                                                << " out, block of " << size << ", block " << block;
                }
            }
}

// While the window listens, each block also copies its input into the listening FIFO;
// the FIFO's buffer exists from the start, whatever the layout and block size.
TEST (ProcessorAllocation, NothingAllocatesWhileListening)
{
    for (const auto& layout : { std::pair { 2, 2 }, std::pair { 1, 2 }, std::pair { 1, 1 } })
    {
        ProcessorRig rig (layout.first, layout.second, 48000.0);
        auto& listener = rig.processor.getInputListener();
        ASSERT_TRUE (listener.start ([] (const InputListener::Estimate&) {}));
        juce::MidiBuffer midi;
        bool reachedTheFifo = false;
        for (int size : { 1, 64, 512, 4096 })
        {
            auto buffer = noiseBuffer (std::max (layout.first, layout.second), size);
            // Enough blocks to fill the FIFO while the listening thread drains it, and
            // to overflow it when a block comes faster than it.
            for (int block = 0; block < 2 * InputListener::fifoSamples / size + 4 && block < 3000; ++block)
            {
                AllocationCount count;
                rig.processor.processBlock (buffer, midi);
                ASSERT_EQ (count.read(), 0) << layout.first << " in, " << layout.second << " out, block of " << size;
                reachedTheFifo = reachedTheFifo || listener.getPendingSamples() > 0;
            }
        }
        EXPECT_TRUE (listener.isListening());
        EXPECT_TRUE (reachedTheFifo) << "the blocks never reached the FIFO";
        listener.stop();
    }
}

// A host's automation reaches the parameters on its audio thread: the VST3 wrapper sets
// each one (setValueNotifyingHost) as it reads a block's parameter changes, just before
// processBlock. An open window must not turn that into work there: no message posted,
// no lock, no allocation. Its controls still follow, from the message thread.
TEST (ProcessorAllocation, AutomationOnTheAudioThreadUnderAnOpenWindowAllocatesNothing)
{
    ProcessorRig rig (2, 2, 48000.0);
    auto editor = std::make_unique<QuillaroAudioProcessorEditor> (rig.processor, nullptr);
    // An empty message queue holds no storage, so a message posted from the audio thread
    // would allocate there.
    listen_test::dispatchPending();
    auto* const move = rig.processor.parameters.getParameter (ParameterIds::distanceOffset);
    auto* const autoGain = rig.processor.parameters.getParameter (ParameterIds::autoGain);
    auto* const space = rig.processor.parameters.getParameter (ParameterIds::space);

    std::vector<juce::RangedAudioParameter*> parameters;
    for (const auto& info : parameterTable)
        parameters.push_back (rig.processor.parameters.getParameter (info.id));

    constexpr int blocks = 64;
    long allocations = 0;
    int firstAllocatingBlock = -1;
    std::thread audio (
        [&]
        {
            auto buffer = noiseBuffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < blocks; ++block)
            {
                AllocationCount count;
                // Every parameter, so that every kind of control is attached: knobs,
                // switches and choices.
                for (size_t p = 0; p < parameters.size(); ++p)
                    parameters[p]->setValueNotifyingHost ((float) ((block * 7 + (int) p * 3) % 11) / 10.0f);
                rig.processor.processBlock (buffer, midi);
                if (count.read() > 0 && firstAllocatingBlock < 0)
                    firstAllocatingBlock = block;
                allocations += count.read();
            }
        });
    audio.join();
    EXPECT_EQ (allocations, 0) << "first in block " << firstAllocatingBlock;

    // The window shows the last values once the message thread has run.
    const auto shown = [&]
    {
        return std::abs (editor_test::knob (*editor, "Move").getValue() - move->convertFrom0to1 (move->getValue())) < 1e-6
               && editor_test::toggle (*editor, "Auto Gain").getToggleState() == (autoGain->getValue() >= 0.5f)
               && editor_test::comboBox (*editor, "Space").getSelectedItemIndex() == juce::roundToInt (space->convertFrom0to1 (space->getValue()));
    };
    EXPECT_TRUE (listen_test::dispatchUntil (shown, 2000));
}
