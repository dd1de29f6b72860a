#include "LookSetting.h"

#include "ProcessWide.h"
#include "SettingsFolder.h"

namespace
{
const char* const settingsFileName = "Look.txt";

// "dark" with a little white space around it fits easily; a bigger file is not a choice we wrote.
constexpr int maxSettingBytes = 64;

juce::File settingsFile()
{
    return settingsFolder().getChildFile (settingsFileName);
}
} // namespace

LookSetting::LookSetting()
    : dark (readSmallRegularFile (settingsFile(), maxSettingBytes).trim() == "dark")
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
