#include "LookSetting.h"

#include "ProcessWide.h"

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
const char* const settingsFileName = "Look.txt";

// "dark" with a little white space around it fits easily; a bigger file is not a choice we wrote.
constexpr int maxSettingBytes = 64;

juce::File settingsFile()
{
    return settingsFolder().getChildFile (settingsFileName);
}

/** The file's text when it is a regular file of at most maxSettingBytes, else empty. Never
    blocks on a pipe or device in the file's place and never reads more than that. */
juce::String readSmallRegularFile (const juce::File& file)
{
    char buffer[maxSettingBytes + 1] {};
    int length = 0;

   #if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > maxSettingBytes)
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    length = in.read (buffer, maxSettingBytes + 1);
   #else
    // Opening without blocking and checking the opened file itself leaves no moment in which
    // something else could take its place.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxSettingBytes)
        length = (int) ::read (fd, buffer, maxSettingBytes + 1);

    ::close (fd);
   #endif

    if (length <= 0 || length > maxSettingBytes)
        return {};
    return juce::String::fromUTF8 (buffer, length);
}
} // namespace

juce::File settingsFolder()
{
   #if JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
   #elif JUCE_LINUX || JUCE_BSD
    // The framework's user application-data folder is always ~/.config here; the XDG base
    // directory rules put per-user settings under $XDG_CONFIG_HOME when that is an absolute path.
    // The framework counts a leading "~" as absolute too; the rules do not, and nothing expands it.
    const auto xdgConfigHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = xdgConfigHome.startsWithChar ('/')
                          ? juce::File (xdgConfigHome)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif

    return base.getChildFile ("VELOR");
}

LookSetting::LookSetting()
    : dark (readSmallRegularFile (settingsFile()).trim() == "dark")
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
