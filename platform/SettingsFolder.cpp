#include "SettingsFolder.h"

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

juce::File settingsFolder()
{
   #if JUCE_WINDOWS
    // %LOCALAPPDATA% names the user's local application-data folder; the shell's own answer
    // stands in when it is unset or not a full path.
    const auto localAppData = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    const auto base = juce::File::isAbsolutePath (localAppData) && localAppData.containsChar (':')
                          ? juce::File (localAppData)
                          : juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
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

juce::String readSmallRegularFile (const juce::File& file, int maxBytes)
{
    constexpr int bufferBytes = 1024;
    maxBytes = juce::jlimit (0, bufferBytes - 1, maxBytes);

    char buffer[bufferBytes] {};
    int length = 0;

   #if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    length = in.read (buffer, maxBytes + 1);
   #else
    // Opening without blocking and checking the opened file itself leaves no moment in which
    // something else could take its place.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
        length = (int) ::read (fd, buffer, (size_t) maxBytes + 1);

    ::close (fd);
   #endif

    if (length <= 0 || length > maxBytes)
        return {};
    return juce::String::fromUTF8 (buffer, length);
}
