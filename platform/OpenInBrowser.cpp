#include "OpenInBrowser.h"

#include <cstring>

#if JUCE_LINUX
 #include <cerrno>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

juce::String escapeForLaunch (const juce::String& address)
{
    // Only characters of the URL set pass as they are, so the address a browser gets is plain
    // ASCII that no shell, launcher or browser reads as anything but an address.
    static const char* const kept = "-._~:/?#[]@!&'()*+,;=%";

    juce::String escaped;
    const auto* utf8 = address.toRawUTF8();

    for (size_t i = 0; utf8[i] != 0; ++i)
    {
        const auto c = (unsigned char) utf8[i];

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c < 0x80 && std::strchr (kept, (int) c) != nullptr))
            escaped << (char) c;
        else
            escaped << '%' << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return escaped;
}

#if JUCE_LINUX
namespace
{
/** Starts the desktop's opener (or the first browser found) on the address in a process that
    nobody in this one has to wait for.

    A shell, started in a session of its own with nothing of ours open but /dev/null, starts the
    opener in the background and ends at once; it is reaped here, and the opener, whose parent
    has gone, is reaped by the system. The address reaches the opener as an argument, never as
    part of a command line. */
void launch (const juce::String& address)
{
    static const char* const script =
        "( xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\""
        " || chromium \"$1\" || google-chrome \"$1\" ) &";

    const auto addressUtf8 = address.toStdString();
    char* const argv[] = { const_cast<char*> ("/bin/sh"), const_cast<char*> ("-c"), const_cast<char*> (script),
                           const_cast<char*> ("velor-open"), const_cast<char*> (addressUtf8.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    // The host's audio devices, sockets and files stay with the host.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    // A session of its own, so that a terminal's Ctrl-C to the host does not close the browser;
    // default signal handling, whatever the host set up.
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGINT);
    sigaddset (&defaults, SIGTERM);
    sigaddset (&defaults, SIGPIPE);
    sigaddset (&defaults, SIGCHLD);
    sigset_t none;
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = -1;

    if (posix_spawn (&child, "/bin/sh", &actions, &attributes, argv, environ) == 0)
    {
        // The shell only forks the opener and exits. A host that ignores SIGCHLD has its
        // children reaped already (ECHILD).
        while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}
} // namespace
#endif

void openInBrowser (const juce::String& address)
{
    // Anything but a web or file address could make the opener run a program.
    if (! address.startsWithIgnoreCase ("https://") && ! address.startsWithIgnoreCase ("file://"))
        return;

   #if JUCE_LINUX
    launch (escapeForLaunch (address));
   #else
    juce::URL::createWithoutParsing (escapeForLaunch (address)).launchInDefaultBrowser();
   #endif
}
