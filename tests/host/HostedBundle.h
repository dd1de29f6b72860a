#pragma once

// The built bundle, loaded by path through the framework's VST3 hosting code as a host loads it,
// with the plug-in's settings in a scratch folder.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

/** The plug-in's skin setting lives in a scratch folder while this object lives. */
struct ScratchSettings
{
    ScratchSettings()
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchSettings() { folder.deleteRecursively(); }

    /** The settings file the plug-in keeps its skin in. */
    juce::File lookFile() const { return folder.getChildFile ("VELOR").getChildFile ("Look.txt"); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("velor-host-config-", "", false);
};

/** An instance of the built bundle's effect, or null when it does not load. */
inline std::unique_ptr<juce::AudioPluginInstance> loadBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELOR_VST3_PATH);
    juce::String error;
    return found.size() == 1 ? format.createInstanceFromDescription (*found[0], 48000, 512, error) : nullptr;
}

/** The instance's editor in a window of its own on the display, as a host shows it; null when
    the instance has none. */
inline std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (instance.createEditorIfNeeded());
    if (window != nullptr)
    {
        window->setTopLeftPosition (40, 40);
        window->addToDesktop (0);
        window->setVisible (true);
    }
    return window;
}
