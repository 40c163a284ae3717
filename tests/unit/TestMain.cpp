#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// One framework instance for the whole process: editors, timers and message-thread
// calls work headless once it exists.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
