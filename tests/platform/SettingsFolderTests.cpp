#include "SettingsFolder.h"
#include "SettingsSandbox.h"

#include <cstdlib>

using SettingsFolderTest = SettingsSandbox;

TEST_F (SettingsFolderTest, IsVelorInsideTheConfigurationFolder)
{
    EXPECT_EQ (settingsFolder(), config.folder.getChildFile ("VELOR"));

    // A relative XDG_CONFIG_HOME is not a valid base folder and is ignored; nothing expands a
    // "~" in it either, so that counts as relative too.
    for (const char* relative : { "relative/config", "~/config", "~" })
    {
        SCOPED_TRACE (relative);
        ::setenv ("XDG_CONFIG_HOME", relative, 1);
        EXPECT_EQ (settingsFolder(),
                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VELOR"));
    }
}
