// What differs for the plug-in on Windows, seen through the built VELOR.vst3 in a Windows host:
// where its settings live, where it finds its manual, and its editor in a real window.
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "WindowsScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** A pixel of the window is not the plain colour the window starts as: something was drawn. */
bool showsPicture (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    int different = 0;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            different += image.getPixelAt (x, y) != first;
    return different > 100;
}
} // namespace

TEST (WindowsBundle, TheModuleSitsWhereWindowsHostsLookWithItsManualBeside)
{
    EXPECT_TRUE (HostedBundles::vst3Binary().existsAsFile()) << HostedBundles::vst3Binary().getFullPathName();
    EXPECT_TRUE (HostedBundles::vst3Bundle.getChildFile ("Contents/Resources/velor-user-manual.pdf").existsAsFile());

    // The manual link of the info panel names the PDF beside the module, found through the
    // module's own handle (the host's executable lies elsewhere).
    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);
    const auto host = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_NE (host.getParentDirectory(), HostedBundles::vst3Binary().getParentDirectory());
}

TEST (WindowsBundle, TheSkinIsKeptInTheLocalApplicationDataFolder)
{
    const ScopedConfigHome settings;
    EXPECT_TRUE (juce::String (std::getenv ("LOCALAPPDATA")).startsWith (settings.folder.getFullPathName()));

    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);
    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 10000)) << window->getWidth();
    const int lightHeight = window->getHeight();

    // The skin is the window's own setting: written by the plug-in, read at the next opening.
    settings.lookFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.lookFile().replaceWithText ("dark"));
    window.reset();
    instance->editorBeingDeleted (nullptr);
    window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 10000));
    EXPECT_NE (window->getHeight(), lightHeight) << "the dark skin has a window of its own height";
    window.reset();
    pumpMessages (200);
}

TEST (WindowsBundle, TheEditorDrawsItsPictureInARealWindow)
{
    const ScopedConfigHome settings;
    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);
    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->isOnDesktop());
    ASSERT_NE (window->getPeer(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 10000));
    pumpMessages (500);

    // On the screen, with the skin's pictures and the embedded fonts, which Windows' font system
    // loads.
    const auto image = grabFromScreen ((HWND) window->getWindowHandle());
    EXPECT_EQ (image.getWidth(), 750);
    EXPECT_TRUE (showsPicture (image));

    // A host resizes the window: the picture follows.
    window->setSize (1000, window->getHeight() * 1000 / 750);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 1000; }, 10000));
    pumpMessages (300);
    EXPECT_TRUE (showsPicture (grabFromScreen ((HWND) window->getWindowHandle())));
    window.reset();
    pumpMessages (200);
}
