#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The bundles this build made, loaded through the framework's plug-in hosting as a
// DAW loads them: the VST3 bundle through VST3PluginFormat (the VST3 SDK's hosting
// interfaces), the LV2 bundle through LV2PluginFormat (lilv).
class HostedPlugins
{
public:
    // Absolute paths; main() may point them at other bundles.
    static juce::String vst3Bundle;
    static juce::String lv2Bundle;

    static std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::PluginDescription* descriptionOut = nullptr,
                                                                double sampleRate = 48000.0, int blockSize = 512);
    static std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double sampleRate = 48000.0, int blockSize = 512);

    // A parameter by its display name, or nullptr.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

    // The plain range of a parameter by its display name: a hosted parameter shows
    // the host only its normalised value, linear in this range.
    static juce::Range<float> rangeOf (const juce::String& name);

    // clang 14's LeakSanitizer reads the dynamic thread-local storage of modules that dlclose
    // has unloaded (the plug-in and the libraries it brought in, such as libcurl's), and its
    // tracer crashes at exit. A sanitizer build keeps a bundle's modules loaded for the whole
    // process instead; the framework still opens and closes them as a host does.
    static void keepModulesLoaded (const juce::String& bundle);

    // Sets parameters by plain value, through the normalised value a host sends.
    static void setPlainValues (juce::AudioPluginInstance& plugin, const std::vector<std::pair<juce::String, float>>& values);
};
