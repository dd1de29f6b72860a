#include "LookSetting.h"
#include "MessageLoop.h"
#include "SettingsSandbox.h"

#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Keeps the whole test run away from the user's own settings, whatever a test does.
class ConfigHomeForTheRun : public testing::Environment
{
public:
    void SetUp() override { home = std::make_unique<ScopedConfigHome>(); }
    void TearDown() override { home.reset(); }

private:
    std::unique_ptr<ScopedConfigHome> home;
};

const auto* const configHomeForTheRun = testing::AddGlobalTestEnvironment (new ConfigHomeForTheRun);

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

using LookSettingTest = SettingsSandbox;

TEST_F (LookSettingTest, OnlyTheExactWordDarkSelectsTheDarkSkin)
{
    struct Case { const char* content; bool dark; };
    const Case cases[] = { { "dark", true },       { " dark\r\n", true }, { "\tdark \n", true },
                           { "Dark", false },      { "DARK", false },     { "dark mode", false },
                           { "light", false },     { "", false },         { "darkness", false } };

    ASSERT_TRUE (lookFile().getParentDirectory().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Look.txt holds \"" << juce::String (c.content).replace ("\r", "\\r").replace ("\n", "\\n") << "\"");
        ASSERT_TRUE (lookFile().replaceWithText (c.content, false, false, nullptr));
        EXPECT_EQ (LookSetting().dark, c.dark);
    }
}

TEST_F (LookSettingTest, MissingFileOrAFolderInItsPlaceSelectsLight)
{
    EXPECT_FALSE (LookSetting().dark) << "no settings folder at all";

    ASSERT_TRUE (lookFile().createDirectory());
    EXPECT_FALSE (LookSetting().dark) << "a folder named Look.txt";
}

TEST_F (LookSettingTest, APipeOrAHugeFileSelectsLightAtOnce)
{
    ASSERT_TRUE (lookFile().getParentDirectory().createDirectory());
    const auto path = lookFile().getFullPathName();

    // A pipe in the file's place: reading it would wait for a writer that never comes.
    ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
    auto reading = std::async (std::launch::async, [] { return LookSetting().dark; });
    const bool returned = reading.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    if (! returned)
    {
        // Let the blocked reader go: a writer that opens and closes gives it an empty file.
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    EXPECT_TRUE (returned) << "the message thread would hang";
    EXPECT_FALSE (reading.get());
    ASSERT_EQ (::unlink (path.toRawUTF8()), 0);

    // "dark" and then 64 MiB of zero bytes (a sparse file, so it costs no disk): not read.
    ASSERT_TRUE (lookFile().replaceWithText ("dark", false, false, nullptr));
    ASSERT_EQ (::truncate (path.toRawUTF8(), (off_t) 64 << 20), 0);
    EXPECT_FALSE (LookSetting().dark);

    // Still a few bytes of white space around the word are fine.
    ASSERT_TRUE (lookFile().replaceWithText ("  dark  \r\n", false, false, nullptr));
    EXPECT_TRUE (LookSetting().dark);
}

TEST_F (LookSettingTest, FirstSwitchCreatesTheFolderAndWritesDarkThenLight)
{
    ASSERT_FALSE (lookFile().getParentDirectory().exists());

    LookSetting setting;
    ASSERT_FALSE (setting.dark);

    setting.toggle();
    EXPECT_TRUE (setting.dark);
    ASSERT_TRUE (lookFile().existsAsFile());
    EXPECT_EQ (bytesOf (lookFile()), bytesOf ("dark")) << "exactly four bytes, no line end or byte-order mark";

    setting.toggle();
    EXPECT_FALSE (setting.dark);
    EXPECT_EQ (bytesOf (lookFile()), bytesOf ("light"));

    EXPECT_FALSE (LookSetting().dark) << "a new setting reads what was written";
}

TEST_F (LookSettingTest, SwitchBroadcastsTheChange)
{
    LookSetting setting;
    ChangeCounter listener;
    setting.addChangeListener (&listener);

    setting.toggle();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.changes == 1; }));

    setting.removeChangeListener (&listener);
}

TEST_F (LookSettingTest, UnwritableSettingsKeepTheChoiceForTheProcess)
{
    // Root may write anywhere, so the folder is made unusable by what stands in its place:
    // a file where the folder "VELOR" should be, then a non-empty folder where "Look.txt" should be.
    const auto velor = lookFile().getParentDirectory();
    ASSERT_TRUE (velor.replaceWithText ("not a folder"));
    {
        LookSetting setting;
        ChangeCounter listener;
        setting.addChangeListener (&listener);

        setting.toggle();
        EXPECT_TRUE (setting.dark);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.changes == 1; })) << "broadcast all the same";
        EXPECT_EQ (velor.loadFileAsString(), "not a folder");
        setting.removeChangeListener (&listener);
    }

    ASSERT_TRUE (velor.deleteFile());
    ASSERT_TRUE (lookFile().createDirectory());
    ASSERT_TRUE (lookFile().getChildFile ("keep").replaceWithText ("x"));
    {
        LookSetting setting;
        setting.toggle();
        EXPECT_TRUE (setting.dark);
        EXPECT_TRUE (lookFile().isDirectory());
        setting.toggle();
        EXPECT_FALSE (setting.dark);
    }
}

TEST_F (LookSettingTest, SharedWhileHeldAndReadAfreshAfterTheLastHolderLetsGo)
{
    ASSERT_TRUE (lookFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (lookFile().replaceWithText ("dark", false, false, nullptr));

    std::weak_ptr<LookSetting> first;
    {
        auto a = getSharedLookSetting();
        ASSERT_NE (a, nullptr);
        EXPECT_TRUE (a->dark);
        first = a;

        // While it is held, the file is not read again.
        ASSERT_TRUE (lookFile().replaceWithText ("light", false, false, nullptr));
        auto b = getSharedLookSetting();
        EXPECT_EQ (a, b);
        EXPECT_TRUE (b->dark);
    }

    EXPECT_TRUE (first.expired());
    auto fresh = getSharedLookSetting();
    EXPECT_FALSE (fresh->dark) << "a new setting that read the file again";
}
