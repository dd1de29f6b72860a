// What differs for the plug-in on Windows, seen through the built VELOR.vst3 in a Windows host:
// where its settings live, where it finds its manual, and its editor in a real window.
#include "HostedBundles.h"
#include "MessageLoop.h"
#include "WindowsScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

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

/** One text of the module's version resource, or empty. */
static juce::String versionText (const juce::File& module, const wchar_t* name)
{
    const auto path = module.getFullPathName();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);
    std::vector<char> block (size);
    if (size == 0 || ! GetFileVersionInfoW (path.toWideCharPointer(), 0, size, block.data()))
        return {};
    struct Translation
    {
        WORD language, codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (! VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", (void**) &translations, &length) || length < sizeof (Translation))
        return {};
    wchar_t key[128];
    swprintf (key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language, translations[0].codePage, name);
    wchar_t* value = nullptr;
    if (! VerQueryValueW (block.data(), key, (void**) &value, &length) || value == nullptr)
        return {};
    return juce::String (value);
}

TEST (WindowsBundle, TheModuleHasItsExportsAndVersionResource)
{
    const auto module = HostedBundles::vst3Binary();
    HostedBundles::Vst3Module loaded;
    ASSERT_NE (loaded.handle, nullptr) << HostedBundles::moduleError();
    for (const char* name : { "GetPluginFactory", "InitDll", "ExitDll" })
        EXPECT_NE (HostedBundles::moduleSymbol (loaded.handle, name), nullptr) << name;

    EXPECT_EQ (versionText (module, L"CompanyName"), "kzem");
    EXPECT_EQ (versionText (module, L"FileDescription"), "VELOR");
    EXPECT_EQ (versionText (module, L"FileVersion"), "1.1.0");
    EXPECT_EQ (versionText (module, L"ProductName"), "VELOR");
    EXPECT_EQ (versionText (module, L"ProductVersion"), "1.1.0");

    DWORD ignored = 0;
    std::vector<char> block (GetFileVersionInfoSizeW (module.getFullPathName().toWideCharPointer(), &ignored));
    ASSERT_TRUE (GetFileVersionInfoW (module.getFullPathName().toWideCharPointer(), 0, (DWORD) block.size(), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (block.data(), L"\\", (void**) &fixed, &length));
    EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) ((1 << 16) | 1));
    EXPECT_EQ (fixed->dwFileVersionLS, (DWORD) 0);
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
