/*
 * Turns a bundle path into a running plug-in instance and sets its parameters in plain units. Both
 * loaders pass their format and bundle path to one shared helper, so the static paths must be set
 * before the first load. Setting a value takes the range by display name, scales the value to 0..1
 * and sends it to the parameter found under that same name.
 */
#include "HostedPlugins.h"

#include <dlfcn.h>

juce::String HostedPlugins::vst3Bundle;
juce::String HostedPlugins::lv2Bundle;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& bundle,
                                                 juce::PluginDescription* descriptionOut, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    if (found.isEmpty())
        return nullptr;
    // Filled in before the instance is made, so a caller can hold a description even when the load
    // returns null; if nothing was found, it stays untouched.
    if (descriptionOut != nullptr)
        *descriptionOut = *found[0];

    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> HostedPlugins::loadVst3 (juce::PluginDescription* descriptionOut, double sampleRate,
                                                                    int blockSize)
{
    juce::VST3PluginFormat format;
    return load (format, vst3Bundle, descriptionOut, sampleRate, blockSize);
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugins::loadLv2 (double sampleRate, int blockSize)
{
#if JUCE_PLUGINHOST_LV2
    // The format keeps the lilv world that the instance was made from, as a host keeps it.
    static juce::LV2PluginFormat format;
    return load (format, lv2Bundle, nullptr, sampleRate, blockSize);
#else
    juce::ignoreUnused (sampleRate, blockSize);
    return nullptr;
#endif
}

juce::AudioProcessorParameter* HostedPlugins::findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

juce::Range<float> HostedPlugins::rangeOf (const juce::String& name)
{
    if (name == "Move" || name == "Base Distance")
        return { 0.0f, 20.0f };
    if (name == "Room Character")
        return { -5.0f, 10.0f };
    if (name == "DeReverb" || name == "Auto Gain")
        return { 0.0f, 1.0f };
    if (name == "Output")
        return { -24.0f, 24.0f };
    // Choices and switches: a host sees their indices spread evenly over 0 to 1.
    if (name == "Motion")
        return { 0.0f, 2.0f };
    if (name == "Space")
        return { 0.0f, 6.0f };
    if (name == "Sync to Picture")
        return { 0.0f, 1.0f };
    // Focus, Air and the other two-sided controls land here, but so does any unlisted name, so a
    // parameter with another range needs its own line above.
    return { -1.0f, 1.0f };
}

void HostedPlugins::setPlainValues (juce::AudioPluginInstance& plugin, const std::vector<std::pair<juce::String, float>>& values)
{
    for (const auto& [name, plain] : values)
    {
        // Room Character at 2.5 in -5..10 gives (2.5 + 5) / 15 = 0.5.
        const auto range = rangeOf (name);
        if (auto* parameter = findParameter (plugin, name))
            parameter->setValueNotifyingHost ((plain - range.getStart()) / range.getLength());
    }
}

void HostedPlugins::keepModulesLoaded (const juce::String& bundle)
{
    // The handle is not closed, and RTLD_NODELETE keeps the module mapped whatever the framework
    // closes later. A failure is only printed.
    for (const auto& module : juce::File (bundle).findChildFiles (juce::File::findFiles, true, "*.so"))
        if (dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NODELETE) == nullptr)
            std::fprintf (stderr, "cannot keep %s loaded: %s\n", module.getFullPathName().toRawUTF8(), dlerror());
}
