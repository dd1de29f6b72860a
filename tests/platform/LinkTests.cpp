// Opening links and finding the shipped manual: the real browser launch, which finds a stand-in
// "xdg-open" first on PATH, and the manual's place beside the module.
#include "BrowserStandIn.h"
#include "MessageLoop.h"
#include "OpenInBrowser.h"
#include "UserManual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

TEST (UserManual, AddressIsTheConfiguredOneElseTheShippedFile)
{
    const juce::File bundleBinary ("/home/ana/.vst3/VELOR.vst3/Contents/x86_64-linux/VELOR.so");
    const juce::File standalone ("/opt/velor/VELOR");

    EXPECT_EQ (shippedUserManual (bundleBinary).getFullPathName(),
               "/home/ana/.vst3/VELOR.vst3/Contents/Resources/velor-user-manual.pdf");
    EXPECT_EQ (shippedUserManual (standalone).getFullPathName(), "/opt/velor/velor-user-manual.pdf");
    // A folder that only looks like part of a bundle is not one.
    EXPECT_EQ (shippedUserManual (juce::File ("/srv/Contents/x86_64-linux/VELOR")).getFullPathName(),
               "/srv/Contents/x86_64-linux/velor-user-manual.pdf");

    const juce::String configured = "https://example.com/support/velor-user-manual.pdf";
    EXPECT_EQ (userManualAddressFor (configured, bundleBinary), configured);
    EXPECT_EQ (userManualAddressFor ({}, bundleBinary),
               "file:///home/ana/.vst3/VELOR.vst3/Contents/Resources/velor-user-manual.pdf");
    EXPECT_EQ (userManualAddressFor ({}, juce::File ("/home/ana/my plug-ins/$HOME/VELOR")),
               "file:///home/ana/my%20plug-ins/$HOME/velor-user-manual.pdf");

    // The running program is found by its real path, not by the name it was started with.
    EXPECT_EQ (thisModuleFile(), juce::File ("/proc/self/exe").getLinkedTarget());
}

namespace
{
/** Children of this process that have ended and were never waited for. */
int countZombieChildren()
{
    int count = 0;
    const auto self = std::to_string (::getpid());

    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        std::ifstream statFile (entry.path() / "stat");
        std::string stat;

        if (! std::getline (statFile, stat))
            continue;

        // pid (name) state ppid ...: the name may hold spaces, so read from its closing bracket.
        std::istringstream fields (stat.substr (stat.rfind (')') + 1));
        std::string state, parent;
        fields >> state >> parent;
        count += state == "Z" && parent == self ? 1 : 0;
    }

    return count;
}
} // namespace

TEST (OpenInBrowser, HandsOnWebAndFileAddressesWithNothingTheLaunchersShellWouldRun)
{
    BrowserStandIn browser;
    const auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velor-ran-", "");

    struct Case { juce::String address, opened; };
    const Case cases[] = {
        { "https://example.com/download/velor-1.2.0?from=panel&os=linux#notes",
          "https://example.com/download/velor-1.2.0?from=panel&os=linux#notes" },
        { "HTTPS://EXAMPLE.COM/V", "HTTPS://EXAMPLE.COM/V" },
        { "https://example.com/$(touch " + marker.getFullPathName() + ")",
          "https://example.com/%24(touch%20" + marker.getFullPathName() + ")" },
        { "https://example.com/`touch " + marker.getFullPathName() + "`\"\\",
          "https://example.com/%60touch%20" + marker.getFullPathName() + "%60%22%5C" },
        { "file:///home/ana/$HOME/velor-user-manual.pdf", "file:///home/ana/%24HOME/velor-user-manual.pdf" },
        { juce::String::fromUTF8 ("https://example.com/caf\xc3\xa9"), "https://example.com/caf%C3%A9" },
    };

    for (const auto& c : cases)
        openInBrowser (c.address);

    // Addresses that could start a program instead of a browser are refused.
    for (const auto* refused : { "/usr/bin/xterm", "javascript:alert(1)", "http://example.com/", "", "ftp://example.com/" })
        openInBrowser (refused);

    ASSERT_TRUE (browser.waitForOpened (juce::numElementsInArray (cases)));
    pumpMessages (300);

    juce::StringArray expected;
    for (const auto& c : cases)
        expected.add (c.opened);

    auto opened = browser.opened();
    opened.sort (false);
    expected.sort (false);
    // Each launch is a process of its own, so the order may vary.
    EXPECT_EQ (opened.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_FALSE (marker.exists()) << "a command inside an address ran";

    // Nothing is left for this process to reap: inside a host, every unreaped launch would stay
    // as a defunct process for the rest of the session.
    EXPECT_EQ (countZombieChildren(), 0);
}
