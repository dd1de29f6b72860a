#pragma once

// The built bundle loaded the way a host loads it, with the plug-in's skin setting in a scratch
// folder.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

/** The plug-in's skin setting lives in a scratch folder while this lives. */
struct ScratchSettings
{
    ScratchSettings()
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchSettings() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("velor-host-config-", "", false);
};

/** The built VELOR.vst3 through the framework's VST3 hosting code, or nullptr. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELOR_VST3_PATH);
    juce::String error;
    return found.size() == 1 ? format.createInstanceFromDescription (*found[0], 48000, 512, error) : nullptr;
}
