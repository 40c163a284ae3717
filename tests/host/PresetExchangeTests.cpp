// VST3 preset files between a host and the renderer. The host side is the framework's
// VST3 hosting, which saves and loads .vstpreset files with the VST3 SDK's PresetFile
// against the built bundle; the renderer is run as a user runs it.
#include "HostedPlugins.h"
#include "render/ToolRunner.h"

#include <gtest/gtest.h>

namespace
{
class PresetExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("quillaro-preset-test", "", false);
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    static juce::MemoryBlock hostPreset (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock preset;
        Visitor visitor { [&] (const juce::ExtensionsVisitor::VST3Client& client) { preset = client.getPreset(); } };
        plugin.getExtensions (visitor);
        return preset;
    }

    static bool loadHostPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
    {
        bool loaded = false;
        Visitor visitor { [&] (const juce::ExtensionsVisitor::VST3Client& client) { loaded = client.setPreset (preset); } };
        plugin.getExtensions (visitor);
        return loaded;
    }

    // The plain value of a parameter, from the normalised value the host sees.
    static float plainValue (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        auto* parameter = HostedPlugins::findParameter (plugin, name);
        EXPECT_NE (parameter, nullptr) << name;
        const auto range = HostedPlugins::rangeOf (name);
        return parameter == nullptr ? 0.0f : range.getStart() + parameter->getValue() * range.getLength();
    }

    juce::File folder;

private:
    struct Visitor final : public juce::ExtensionsVisitor
    {
        explicit Visitor (std::function<void (const VST3Client&)> f) : onVst3 (std::move (f)) {}
        void visitVST3Client (const VST3Client& client) override { onVst3 (client); }
        std::function<void (const VST3Client&)> onVst3;
    };
};

const juce::StringArray parameterNames { "Move",           "Base Distance", "Focus",     "Air",     "Room",      "Detail",
                                         "Room Character", "DeReverb",      "Transient", "Density", "Auto Gain", "Output" };
} // namespace

TEST_F (PresetExchange, APresetSavedByTheHostLoadsInTheRendererWithTheSameParameters)
{
    auto host = HostedPlugins::loadVst3();
    ASSERT_NE (host, nullptr);
    // Normalised values as automation leaves them: Move 14.5 m, Base 3 m, Air 0.4,
    // Room Character 2.5, DeReverb 0.25, Auto Gain off, Output -6 dB.
    const std::pair<const char*, float> sent[] { { "Move", 0.725f },         { "Base Distance", 0.15f }, { "Air", 0.7f },
                                                 { "Room Character", 0.5f }, { "DeReverb", 0.25f },      { "Auto Gain", 0.0f },
                                                 { "Output", 0.375f } };
    for (const auto& [name, value] : sent)
        HostedPlugins::findParameter (*host, name)->setValueNotifyingHost (value);
    const auto saved = hostPreset (*host);
    ASSERT_GT (saved.getSize(), 48u);
    ASSERT_TRUE (file ("host.vstpreset").replaceWithData (saved.getData(), saved.getSize()));

    // The renderer reads it and writes it again: the same file, byte for byte.
    const auto run = ToolRunner::run ({ "--preset", file ("host.vstpreset").getFullPathName(), "--save-preset",
                                        file ("renderer.vstpreset").getFullPathName() });
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    juce::MemoryBlock rewritten;
    ASSERT_TRUE (file ("renderer.vstpreset").loadFileAsData (rewritten));
    EXPECT_EQ (rewritten, saved);

    // And a fresh host instance loading the renderer's file holds the parameters the first one had.
    auto other = HostedPlugins::loadVst3();
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (loadHostPreset (*other, rewritten));
    for (const auto& name : parameterNames)
        EXPECT_NEAR (HostedPlugins::findParameter (*other, name)->getValue(),
                     HostedPlugins::findParameter (*host, name)->getValue(), 1.0e-6f)
            << name;
}

TEST_F (PresetExchange, APresetSavedByTheRendererLoadsInTheHostWithTheValuesItWasGiven)
{
    const auto run = ToolRunner::run ({ "--base",        "0.5",
                                        "--move",        "18",
                                        "--focus",       "-0.4",
                                        "--room",        "-0.5",
                                        "--character",   "-3",
                                        "--transient",   "0.2",
                                        "--density",     "-0.3",
                                        "--detail",      "0.6",
                                        "--auto-gain",   "off",
                                        "--output-db",   "4.5",
                                        "--save-preset", file ("r.vstpreset").getFullPathName() });
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    juce::MemoryBlock preset;
    ASSERT_TRUE (file ("r.vstpreset").loadFileAsData (preset));

    auto host = HostedPlugins::loadVst3();
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (loadHostPreset (*host, preset));
    const std::pair<const char*, float> expected[] {
        { "Move", 18.0f },     { "Base Distance", 0.5f }, { "Focus", -0.4f },          { "Air", 0.0f },
        { "Room", -0.5f },     { "Detail", 0.6f },        { "Room Character", -3.0f }, { "DeReverb", 0.0f },
        { "Transient", 0.2f }, { "Density", -0.3f },      { "Auto Gain", 0.0f },       { "Output", 4.5f },
    };
    for (const auto& [name, value] : expected)
        EXPECT_NEAR (plainValue (*host, name), value, 1.0e-5f) << name;

    // What the host saves for those values is the renderer's file, byte for byte.
    EXPECT_EQ (hostPreset (*host), preset);
}

TEST_F (PresetExchange, TheHostLoadsEveryFactoryPresetAsTheFileStandsAndRefusesAForeignOne)
{
    const auto presets = juce::File (QUILLARO_FACTORY_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    ASSERT_GE (presets.size(), 6);
    auto host = HostedPlugins::loadVst3();
    ASSERT_NE (host, nullptr);
    juce::MemoryBlock defaults;
    host->getStateInformation (defaults);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (preset.loadFileAsData (bytes));
        ASSERT_TRUE (loadHostPreset (*host, bytes));
        EXPECT_EQ (hostPreset (*host), bytes);
        juce::MemoryBlock state;
        host->getStateInformation (state);
        EXPECT_NE (state, defaults) << "the preset left every parameter at its default";
    }

    // The SDK's reader, like the renderer's, refuses a preset for another class.
    juce::MemoryBlock foreign;
    ASSERT_TRUE (presets[0].loadFileAsData (foreign));
    foreign.copyFrom ("0123456789ABCDEF0123456789ABCDEF", 8, 32);
    EXPECT_FALSE (loadHostPreset (*host, foreign));
}
