#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points XDG_CONFIG_HOME at a fresh temporary folder for the life of the object and restores
    it afterwards, so the skin setting is read and written there and never in the user's own
    configuration folder. */
class ScopedConfigHome
{
public:
    ScopedConfigHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velor-config-", "", false))
    {
        folder.createDirectory();

        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
        {
            hadOld = true;
            oldValue = old;
        }

        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (hadOld)
            ::setenv ("XDG_CONFIG_HOME", oldValue.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        folder.deleteRecursively();
    }

    /** The temporary configuration folder (the settings folder "VELOR" goes inside it). */
    const juce::File folder;

    /** The file the plug-in keeps its skin in. */
    juce::File lookFile() const { return folder.getChildFile ("VELOR").getChildFile ("Look.txt"); }

private:
    bool hadOld = false;
    juce::String oldValue;
};

/** A test fixture with its own configuration folder. */
class SettingsSandbox : public testing::Test
{
protected:
    juce::File lookFile() const { return config.lookFile(); }

    ScopedConfigHome config;
};
