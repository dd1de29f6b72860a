#include "LookSetting.h"

#include "ProcessWide.h"

namespace
{
const char* const settingsFileName = "Look.txt";

juce::File settingsFile()
{
    return settingsFolder().getChildFile (settingsFileName);
}
} // namespace

juce::File settingsFolder()
{
   #if JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
   #elif JUCE_LINUX || JUCE_BSD
    // The framework's user application-data folder is always ~/.config here; the XDG base
    // directory rules put per-user settings under $XDG_CONFIG_HOME when that is an absolute path.
    const auto xdgConfigHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdgConfigHome)
                          ? juce::File (xdgConfigHome)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif

    return base.getChildFile ("VELOR");
}

LookSetting::LookSetting()
    : dark (settingsFile().loadFileAsString().trim() == "dark")
{
}

void LookSetting::toggle()
{
    const bool wasDark = dark;
    dark = ! wasDark;

    const auto file = settingsFile();

    if (file.getParentDirectory().createDirectory())
        file.replaceWithText (wasDark ? "light" : "dark", false, false, "\r\n");

    sendChangeMessage();
}

std::shared_ptr<LookSetting> getSharedLookSetting()
{
    return getProcessWide<LookSetting>();
}
