// Loads the built bundle through JUCE's VST3 hosting, as a DAW would.
#include "HostedPlugins.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::PluginDescription* descriptionOut = nullptr)
{
    return HostedPlugins::loadVst3 (descriptionOut);
}

juce::StringArray parameterNames (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* p : plugin.getParameters())
        names.add (p->getName (64));
    return names;
}
} // namespace

TEST (Host, ScansWithTheProductIdentity)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (&description);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (description.name, "Quillaro");
    EXPECT_EQ (description.manufacturerName, "Orvane Audio");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Fx|Effect");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST (Host, ListsEveryParameterAndTheWrappersBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const juce::StringArray expected { "Move",      "Base Distance",  "Focus",    "Air",       "Room",
                                       "Detail",    "Room Character", "DeReverb", "Transient", "Density",
                                       "Auto Gain", "Output",         "Motion",   "Space",     "Sync to Picture",
                                       "Bypass" };
    EXPECT_EQ (parameterNames (*plugin), expected);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (64), "Bypass");
}

TEST (Host, NegotiatesOnlyTheSupportedLayouts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set input, output;
        bool accepted;
    };
    const Case cases[] {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Host, StateRoundTripThroughTheHostInterface)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    const auto params = first->getParameters();
    ASSERT_GE (params.size(), 12);
    // Move, Room Character and Output set to values away from their defaults.
    params[0]->setValueNotifyingHost (0.5f);
    params[6]->setValueNotifyingHost (0.2f);
    params[11]->setValueNotifyingHost (0.75f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = second->getParameters();
    for (int i : { 0, 6, 11 })
        EXPECT_NEAR (restored[i]->getValue(), params[i]->getValue(), 1e-6f) << params[i]->getName (64);
    EXPECT_NEAR (restored[1]->getValue(), 0.05f, 1e-6f); // Base Distance still at its default 1 m
}

TEST (Host, AutoGainReportsExactlyWhatItPlaysAfterInBetweenValuesAndStateLoads)
{
    // A host may send a switch any normalised value. What it reads back, after the value
    // and after restoring a state, must be the setting in effect: 0 or 1.
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* autoGain = plugin->getParameters()[10];
    ASSERT_EQ (autoGain->getName (64), "Auto Gain");

    const auto isOnOrOff = [] (float v) { return v == 0.0f || v == 1.0f; };
    for (float sent : { 0.474884f, 0.2f, 0.73f, 0.5f, 0.4999f, 0.0f, 1.0f })
    {
        SCOPED_TRACE (sent);
        juce::MemoryBlock original;
        plugin->getStateInformation (original);

        // Sent, then the original state restored: the host reads the restored setting.
        autoGain->setValue (sent);
        plugin->setStateInformation (original.getData(), (int) original.getSize());
        const float restored = autoGain->getValue();
        EXPECT_TRUE (isOnOrOff (restored)) << restored;

        // Another value, the same state again: the setting comes back, and a save then
        // gives the same state.
        autoGain->setValue (1.0f - sent);
        plugin->setStateInformation (original.getData(), (int) original.getSize());
        EXPECT_EQ (autoGain->getValue(), restored);
        juce::MemoryBlock again;
        plugin->getStateInformation (again);
        EXPECT_TRUE (again.matches (original.getData(), original.getSize()));

        // Leave the next round with the in-between value in place.
        autoGain->setValue (sent);
        juce::MemoryBlock withSent;
        plugin->getStateInformation (withSent);
        plugin->setStateInformation (withSent.getData(), (int) withSent.getSize());
        EXPECT_EQ (autoGain->getValue(), sent >= 0.5f ? 1.0f : 0.0f);
    }
}

// The host learns how long to go on processing after the input stops: nothing without
// walls, longer in each larger room, and longer again as Room Character lengthens the decay.
TEST (Host, IsToldHowLongTheSpaceRingsOn)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);
    auto* space = plugin->getParameters()[13];
    auto* character = plugin->getParameters()[6];
    ASSERT_EQ (space->getName (64), "Space");
    ASSERT_EQ (character->getName (64), "Room Character");

    double previous = 0.0;
    for (int index = 0; index < space->getNumSteps(); ++index)
    {
        space->setValueNotifyingHost ((float) index / (float) (space->getNumSteps() - 1));
        SCOPED_TRACE (space->getCurrentValueAsText());
        const double tail = plugin->getTailLengthSeconds();
        if (index < 2) // Reflections Only and Open Air
        {
            EXPECT_EQ (tail, 0.0);
            continue;
        }
        EXPECT_GT (tail, previous);
        previous = tail;
    }
    character->setValueNotifyingHost (1.0f); // +10, twice the decay
    EXPECT_GT (plugin->getTailLengthSeconds(), 1.5 * previous);
    plugin->releaseResources();
}

TEST (Host, ProcessesABlockInPlace)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i + (float) ch));
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    plugin->releaseResources();
}

int main (int argc, char** argv)
{
#ifdef QUILLARO_LV2_BUNDLE
    // The framework's LV2 host also loads every bundle under ~/.lv2, and an installed copy
    // with the same URI would be taken instead of this build's bundle.
    const auto home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillaro-host-home", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    // The bundles this build made, unless others are named on the command line.
    const auto absolute = [] (const juce::String& path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName(); };
    HostedPlugins::vst3Bundle = absolute (argc > 1 ? juce::String (argv[1]) : juce::String (QUILLARO_VST3_BUNDLE));
#ifdef QUILLARO_LV2_BUNDLE
    HostedPlugins::lv2Bundle = absolute (argc > 2 ? juce::String (argv[2]) : juce::String (QUILLARO_LV2_BUNDLE));
#endif
#if QUILLARO_KEEP_PLUGIN_MODULES_LOADED
    HostedPlugins::keepModulesLoaded (HostedPlugins::vst3Bundle);
#    ifdef QUILLARO_LV2_BUNDLE
    HostedPlugins::keepModulesLoaded (HostedPlugins::lv2Bundle);
#    endif
#endif
    const int status = RUN_ALL_TESTS();
#ifdef QUILLARO_LV2_BUNDLE
    home.deleteRecursively();
#endif
    return status;
}
