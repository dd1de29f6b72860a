#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points the user's settings folder (XDG_CONFIG_HOME on Linux, LOCALAPPDATA on Windows) at a
    fresh temporary folder for the life of the object and restores it afterwards, so the skin
    setting is read and written there and never in the user's own configuration folder. */
class ScopedConfigHome
{
public:
    ScopedConfigHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velor-config-", "", false))
    {
        folder.createDirectory();

        if (const char* old = std::getenv (variable))
        {
            hadOld = true;
            oldValue = old;
        }

        set (folder.getFullPathName());
    }

    ~ScopedConfigHome()
    {
        if (hadOld)
            set (oldValue);
        else
            set ({});

        folder.deleteRecursively();
    }

    /** The temporary configuration folder (the settings folder "VELOR" goes inside it). */
    const juce::File folder;

    /** The file the plug-in keeps its skin in. */
    juce::File lookFile() const { return folder.getChildFile ("VELOR").getChildFile ("Look.txt"); }

private:
   #if JUCE_WINDOWS
    static constexpr const char* variable = "LOCALAPPDATA";

    // Both the C library's copy and the process's own block, which the framework reads.
    static void set (const juce::String& value) { _putenv_s (variable, value.toRawUTF8()); }
   #else
    static constexpr const char* variable = "XDG_CONFIG_HOME";

    static void set (const juce::String& value)
    {
        if (value.isEmpty())
            ::unsetenv (variable);
        else
            ::setenv (variable, value.toRawUTF8(), 1);
    }
   #endif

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
