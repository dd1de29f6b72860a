// The renderer's Windows file layer under Wine, on real files: a commit whose replace fails at
// any step leaves the user's files in place byte for byte and nothing of its own in the folder,
// says so in one line, and waits a moment for a file another program holds. The failures come
// from stand-ins put in fileMoveCalls, which fail a chosen call with a chosen error and otherwise
// call the system.
#include "NativeFiles.h"
#include "PendingFile.h"
#include "RenderFailure.h"

#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Selects which of the two fileMoveCalls entries a Fault targets; each kind keeps its own count,
// replaceCalls or moveCalls.
enum class Call
{
    replace,
    move
};

/** Calls of one kind, counted from 1, that fail with error. */
struct Fault
{
    Call call;
    // The 1-based number, in that kind's own count, of the first call that fails.
    int first;
    int count; // calls in a row from `first` on: a hold that clears after them, or for good
    DWORD error;
    bool halfDone = false; // the replace moves the existing file to the backup name, then fails
};

// Large enough that a fault with this count keeps failing every call any of these tests makes.
constexpr int forGood = 1000;

// Shared by the two call functions below and reset by startCase; a test sets it before commit so
// the faults apply to the calls the commit makes.
std::vector<Fault> faults;
// Each function increments its counter before looking up a fault, so the first call is number 1,
// as Fault::first expects.
int replaceCalls = 0;
int moveCalls = 0;

// A file held open the way a virus scanner holds one just written, released on a chosen move.
HANDLE hold = INVALID_HANDLE_VALUE;
// The move number that closes hold before that move is tried; 0 means never, since counting starts
// at 1.
int releaseHoldOnMove = 0;

// Closes hold if it is open and marks it closed, so a second call, or a call with nothing held,
// does nothing.
void releaseHold()
{
    if (hold != INVALID_HANDLE_VALUE)
        CloseHandle (hold);
    hold = INVALID_HANDLE_VALUE;
}

// Returns the first fault whose kind matches and whose range [first, first + count) covers number,
// or nullptr so the real call runs. With first 1 and count 2, calls 1 and 2 fail and call 3 goes
// through.
const Fault* faultFor (Call call, int number)
{
    for (const auto& fault : faults)
        if (fault.call == call && number >= fault.first && number < fault.first + fault.count)
            return &fault;
    return nullptr;
}

// Has ReplaceFileW's signature so it can sit in fileMoveCalls. A faulted call can first move the
// existing file to the backup name, as a replace stopped midway would, then fails with the chosen
// error; any other call goes to ReplaceFileW.
int __stdcall replaceStandIn (const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup, unsigned long flags,
                              void* exclude, void* reserved)
{
    if (const auto* fault = faultFor (Call::replace, ++replaceCalls))
    {
        if (fault->halfDone)
            MoveFileExW (replaced, backup, 0);
        // Set after the optional move, because MoveFileExW can change the last error itself.
        SetLastError (fault->error);
        return FALSE;
    }
    return ReplaceFileW (replaced, replacement, backup, flags, exclude, reserved);
}

int __stdcall moveStandIn (const wchar_t* from, const wchar_t* to, unsigned long flags)
{
    // The hold is released before the fault check and the real move, so the move with this number
    // is the first to find the file free.
    if (++moveCalls == releaseHoldOnMove)
        releaseHold();
    if (const auto* fault = faultFor (Call::move, moveCalls))
    {
        SetLastError (fault->error);
        return FALSE;
    }
    return MoveFileExW (from, to, flags);
}

/** A name as the messages show it, quoted and escaped, read back: the first one after `after`. */
std::string pathShownAfter (const std::string& message, const std::string& after)
{
    // The name must follow after directly, with the opening quote; a message without that gives an
    // empty path, which the callers assert against.
    const auto start = message.find (after + "'");
    if (start == std::string::npos)
        return {};
    std::string path;
    // Reads up to the closing quote. A backslash takes the next character as it is, so an escaped
    // quote does not end the name and a doubled backslash becomes one.
    for (auto i = start + after.size() + 1; i < message.size() && message[i] != '\''; ++i)
    {
        if (message[i] == '\\' && i + 1 < message.size())
            ++i;
        path += message[i];
    }
    return path;
}

// Gives each test a fresh folder in the temp directory and routes the file layer's replace and
// move through the functions above; TearDown restores ReplaceFileW and MoveFileExW.
class Commit : public testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any file is written, so every call in the test is counted and can be
        // made to fail.
        fileMoveCalls = { replaceStandIn, moveStandIn };
        wchar_t temporary[MAX_PATH + 1] {};
        ASSERT_NE (GetTempPathW (MAX_PATH + 1, temporary), 0u);
        // A name outside ASCII, so the messages' paths are UTF-8 too.
        folder = utf8Path (temporary) + "velor-commit-\xc3\xbc-" + std::to_string (GetCurrentProcessId()) + "\\";
        // CreateDirectoryW fails if a folder of that name is left from an earlier run with the
        // same process id, and the test stops.
        ASSERT_TRUE (CreateDirectoryW (widePath (folder).c_str(), nullptr)) << folder;
        startCase();
    }

    void TearDown() override
    {
        // The folder is emptied first because RemoveDirectoryW removes only an empty folder.
        startCase();
        fileMoveCalls = { ReplaceFileW, MoveFileExW };
        RemoveDirectoryW (widePath (folder).c_str());
    }

    /** An empty folder and no faults, for the next case of a table. */
    void startCase()
    {
        // Faults and counters are cleared so a case inherits neither faults nor call numbers from
        // the one before.
        faults.clear();
        replaceCalls = moveCalls = 0;
        // The hold is closed before deleting, since a handle open without delete sharing would
        // make DeleteFileW fail on that file.
        releaseHold();
        releaseHoldOnMove = 0;
        for (const auto& name : names())
        {
            // The read-only attribute is cleared first so DeleteFileW can remove a file a test
            // made read-only.
            SetFileAttributesW (widePath (folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW (widePath (folder + name).c_str());
        }
    }

    void put (const std::string& name, const std::string& bytes) const
    {
        // CREATE_ALWAYS truncates an existing file, so put also overwrites one.
        HANDLE file = CreateFileW (widePath (folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE (file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile (file, bytes.data(), (DWORD) bytes.size(), &written, nullptr);
        CloseHandle (file);
        // Checked after CloseHandle so a failing assertion, which returns from put, does not leave
        // the handle open.
        ASSERT_EQ (written, bytes.size());
    }

    /** What the file at a full path holds, or "(none)". */
    static std::string contentAt (const std::string& path)
    {
        // Any failure to open gives "(none)", not only a missing file.
        HANDLE file = CreateFileW (widePath (path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "(none)";
        // A single read into a 64 KiB buffer; a longer file would come back cut at 65536 bytes.
        std::string bytes (1 << 16, '\0');
        DWORD got = 0;
        ReadFile (file, bytes.data(), (DWORD) bytes.size(), &got, nullptr);
        CloseHandle (file);
        bytes.resize (got);
        return bytes;
    }

    std::string content (const std::string& name) const { return contentAt (folder + name); }

    /** Every name in the folder, sorted. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        WIN32_FIND_DATAW entry {};
        HANDLE search = FindFirstFileW (widePath (folder + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return found;
        do
        {
            const std::wstring name = entry.cFileName;
            // FindFirstFileW also lists . and ..; they are skipped so an empty folder gives an
            // empty list.
            if (name != L"." && name != L"..")
                found.push_back (utf8Path (name));
        } while (FindNextFileW (search, &entry));
        FindClose (search);
        std::sort (found.begin(), found.end());
        return found;
    }

    /** Writes each (name, bytes) through a PendingFile as the renderer does (the first as OUTPUT,
        the second as the plot) and commits them all, calling beforeCommit just before; the
        failure, if any. The PendingFiles are gone when it returns, as when the renderer ends. */
    std::optional<RenderFailure> commit (const std::vector<std::pair<std::string, std::string>>& outputs,
                                         const std::function<void()>& beforeCommit = {})
    {
        // files owns the PendingFiles until return, after any failure has been caught; all holds
        // the same objects in the same order for commitAll.
        std::vector<std::unique_ptr<PendingFile>> files;
        std::vector<PendingFile*> all;
        for (const auto& [name, bytes] : outputs)
        {
            // The first entry is labelled OUTPUT and any later one the plot, which the messages
            // echo, as in "cannot write the plot ...".
            files.push_back (std::make_unique<PendingFile> (folder + name, files.empty() ? "OUTPUT" : "the plot", nullptr));
            // Each file is created, written and closed before the next, so its temporary file is
            // in the folder when beforeCommit runs.
            const int fd = files.back()->create();
            EXPECT_TRUE (writeAll (fd, bytes.data(), bytes.size()));
            files.back()->close();
            all.push_back (files.back().get());
        }
        // Runs between writing and commitAll, where a test changes the folder behind the writer's
        // back.
        if (beforeCommit)
            beforeCommit();
        try
        {
            PendingFile::commitAll (all);
        }
        catch (const RenderFailure& failure)
        {
            return failure;
        }
        return std::nullopt;
    }

    // Ends in a backslash, so a name is appended to it directly.
    std::string folder;
};

// Holds a control byte and CR LF, which a text-mode copy could change, so the content checks would
// see it.
const std::string existingTake = "the take the user already had\x1a\r\n";
const std::string existingPlot = "the plot the user already had";
const std::string newTake = "the new render";
const std::string newPlot = "the new plot";

// Exit code 1, no CR or LF anywhere, so the failure prints as one line, and the message opens with
// "cannot write ".
void expectOneLineFileError (const RenderFailure& failure)
{
    EXPECT_EQ (failure.exitCode, 1);
    EXPECT_EQ (failure.message.find_first_of ("\r\n"), std::string::npos) << failure.message;
    EXPECT_EQ (failure.message.rfind ("cannot write ", 0), 0u) << failure.message;
}
} // namespace

TEST_F (Commit, AReplaceFailingAtAnyStepKeepsTheExistingFile)
{
    struct Case
    {
        const char* what;
        DWORD error;
        bool halfDone;
        const char* reason;
    };
    // The first two rows fail before anything moves. The halfDone rows leave the existing file
    // under the backup name, so the commit must move it back for take.wav to hold existingTake
    // again.
    const Case cases[] = {
        { "the existing file could not be moved aside", ERROR_UNABLE_TO_REMOVE_REPLACED, false, "could not be moved aside" },
        { "nothing moved, the new file not moved in", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, "the new file could not be moved" },
        { "the existing file under the backup name, the new one not moved in", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true,
          "the new file could not be moved" },
        { "another error after the existing file went to the backup name", ERROR_INVALID_PARAMETER, true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startCase();
        put ("take.wav", existingTake);
        // forGood makes every replace fail, so each retry the commit makes hits the same error.
        faults = { { Call::replace, 1, forGood, c.error, c.halfDone } };

        const auto failure = commit ({ { "take.wav", newTake } });
        ASSERT_TRUE (failure.has_value());
        expectOneLineFileError (*failure);
        EXPECT_NE (failure->message.find (c.reason), std::string::npos) << failure->message;
        EXPECT_NE (failure->message.find ("; the existing file was kept unchanged"), std::string::npos) << failure->message;
        EXPECT_EQ (content ("take.wav"), existingTake);
        EXPECT_EQ (names(), std::vector<std::string> { "take.wav" });
    }
}

TEST_F (Commit, TheSecondFileFailingPutsTheFirstBack)
{
    struct Case
    {
        const char* what;
        bool takeExisted;
        bool plotExisted;
        Fault fault;
    };
    // Row 3 counts on the take's replace being replace call 1 and the new plot, with no file to
    // replace, being moved in by move call 1. In row 4 the take is new, so the plot's replace is
    // replace call 1.
    const Case cases[] = {
        { "both replaced, the plot's replace half done", true, true, { Call::replace, 2, forGood, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true } },
        { "both replaced, the plot's replace moved nothing", true, true, { Call::replace, 2, forGood, ERROR_UNABLE_TO_MOVE_REPLACEMENT } },
        { "the take replaced, the new plot not moved in", true, false, { Call::move, 1, 1, ERROR_DISK_FULL } },
        { "the take new, the plot's replace half done", false, true, { Call::replace, 1, forGood, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startCase();
        std::vector<std::string> before;
        if (c.takeExisted)
        {
            put ("take.wav", existingTake);
            before.push_back ("take.wav");
        }
        if (c.plotExisted)
        {
            put ("take.png", existingPlot);
            before.push_back ("take.png");
        }
        std::sort (before.begin(), before.end());
        faults = { c.fault };

        const auto failure = commit ({ { "take.wav", newTake }, { "take.png", newPlot } });
        ASSERT_TRUE (failure.has_value());
        expectOneLineFileError (*failure);
        EXPECT_EQ (failure->message.rfind ("cannot write the plot ", 0), 0u) << failure->message;
        // Every earlier file was put back: no undo reports a failure.
        EXPECT_EQ (failure->message.find ("put back"), std::string::npos) << failure->message;
        EXPECT_EQ (failure->message.find ("removed"), std::string::npos) << failure->message;
        if (c.plotExisted)
            EXPECT_NE (failure->message.find ("; the existing file was kept unchanged"), std::string::npos) << failure->message;
        // A take that did not exist before must be gone again and reads as "(none)".
        EXPECT_EQ (content ("take.wav"), c.takeExisted ? existingTake : "(none)");
        EXPECT_EQ (content ("take.png"), c.plotExisted ? existingPlot : "(none)");
        EXPECT_EQ (names(), before);
    }
}

TEST_F (Commit, AFileHeldForAMomentIsWaitedFor)
{
    struct Case
    {
        const char* what;
        bool targetExists;
        Fault fault;
    };
    // Each fault clears after count calls, so the commit must retry: with count 2 the third call
    // succeeds, as the last check requires.
    const Case cases[] = {
        { "replace, a sharing violation twice", true, { Call::replace, 1, 2, ERROR_SHARING_VIOLATION } },
        { "replace, a lock violation once", true, { Call::replace, 1, 1, ERROR_LOCK_VIOLATION } },
        { "replace, access denied while a scanner holds it, twice", true, { Call::replace, 1, 2, ERROR_ACCESS_DENIED } },
        { "a new file, a sharing violation twice", false, { Call::move, 1, 2, ERROR_SHARING_VIOLATION } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startCase();
        if (c.targetExists)
            put ("take.wav", existingTake);
        faults = { c.fault };

        const auto failure = commit ({ { "take.wav", newTake } });
        EXPECT_FALSE (failure.has_value()) << failure->message;
        EXPECT_EQ (content ("take.wav"), newTake);
        EXPECT_EQ (names(), std::vector<std::string> { "take.wav" });
        // Exactly one call beyond the failing ones, so the commit retries only as long as the
        // error lasts.
        EXPECT_EQ (c.fault.call == Call::replace ? replaceCalls : moveCalls, c.fault.count + 1);
    }
}

TEST_F (Commit, ARealHoldOnTheNewFileIsWaitedOut)
{
    // The system itself refuses the first two moves; the hold ends before the third.
    releaseHoldOnMove = 3;
    // Runs once the temporary file is written, the only name in the folder. It is opened with read
    // sharing only, so the system refuses to move it until hold closes at the third move.
    const auto failure = commit ({ { "take.wav", newTake } }, [&] {
        const auto temporary = names();
        ASSERT_EQ (temporary.size(), 1u);
        hold = CreateFileW (widePath (folder + temporary[0]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE (hold, INVALID_HANDLE_VALUE);
    });
    EXPECT_FALSE (failure.has_value()) << failure->message;
    // Two refused moves and the one after the release.
    EXPECT_EQ (moveCalls, 3);
    EXPECT_EQ (content ("take.wav"), newTake);
    EXPECT_EQ (names(), std::vector<std::string> { "take.wav" });
}

TEST_F (Commit, AFileHeldForGoodFailsAfterAboutASecond)
{
    put ("take.wav", existingTake);
    // A sharing violation that never clears, so the commit retries until it gives up.
    faults = { { Call::replace, 1, forGood, ERROR_SHARING_VIOLATION } };

    const auto started = std::chrono::steady_clock::now();
    const auto failure = commit ({ { "take.wav", newTake } });
    const auto waited = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE (failure.has_value());
    expectOneLineFileError (*failure);
    EXPECT_NE (failure->message.find ("another program is using it; the existing file was kept unchanged"), std::string::npos)
        << failure->message;
    EXPECT_EQ (content ("take.wav"), existingTake);
    EXPECT_EQ (names(), std::vector<std::string> { "take.wav" });
    // A few attempts, the waits between them adding up to about a second (more on a busy machine).
    EXPECT_GT (replaceCalls, 2);
    EXPECT_LT (replaceCalls, 12);
    EXPECT_GE (waited, std::chrono::milliseconds (800));
}

TEST_F (Commit, ATargetWriteProtectedSinceItWasCheckedIsRefusedAtOnce)
{
    put ("take.wav", existingTake);
    // The same error the third row of AFileHeldForAMomentIsWaitedFor retries through; here the
    // target is made read-only just before the commit, and that attribute must stop the retries.
    faults = { { Call::replace, 1, forGood, ERROR_ACCESS_DENIED } };

    const auto failure = commit ({ { "take.wav", newTake } },
                                 [&] { SetFileAttributesW (widePath (folder + "take.wav").c_str(), FILE_ATTRIBUTE_READONLY); });
    ASSERT_TRUE (failure.has_value());
    expectOneLineFileError (*failure);
    EXPECT_NE (failure->message.find ("it is write-protected; VELOR does not replace it"), std::string::npos) << failure->message;
    // A single replace call: a read-only target is not waited for.
    EXPECT_EQ (replaceCalls, 1);
    EXPECT_EQ (content ("take.wav"), existingTake);
    EXPECT_EQ (names(), std::vector<std::string> { "take.wav" });
}

TEST_F (Commit, WhenPuttingBackFailsTheMessageSaysWhereTheUsersFileIs)
{
    {
        SCOPED_TRACE ("the existing file under the backup name cannot be moved back");
        put ("take.wav", existingTake);
        // The replace leaves the existing file under the backup name, and every move fails, so it
        // cannot be moved back.
        faults = { { Call::replace, 1, forGood, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true }, { Call::move, 1, forGood, ERROR_WRITE_PROTECT } };

        const auto failure = commit ({ { "take.wav", newTake } });
        ASSERT_TRUE (failure.has_value());
        expectOneLineFileError (*failure);
        // The path is read from the message and opened, so the message must name a real file that
        // holds the user's bytes.
        const auto where = pathShownAfter (failure->message, ") and is now ");
        ASSERT_FALSE (where.empty()) << failure->message;
        EXPECT_EQ (contentAt (where), existingTake) << failure->message;
        EXPECT_EQ (content ("take.wav"), "(none)");
        // Only the backup holding the user's take is left; take.wav itself is gone.
        EXPECT_EQ (names().size(), 1u);
        startCase();
    }
    {
        SCOPED_TRACE ("the take replaced, the plot fails, the take cannot be put back");
        put ("take.wav", existingTake);
        put ("take.png", existingPlot);
        // The take's replace, call 1, succeeds with a backup; the plot's replace, call 2, fails,
        // and every move fails, the one that would put the take back too.
        faults = { { Call::replace, 2, forGood, ERROR_UNABLE_TO_MOVE_REPLACEMENT }, { Call::move, 1, forGood, ERROR_WRITE_PROTECT } };

        const auto failure = commit ({ { "take.wav", newTake }, { "take.png", newPlot } });
        ASSERT_TRUE (failure.has_value());
        expectOneLineFileError (*failure);
        EXPECT_NE (failure->message.find ("; the existing file was kept unchanged; OUTPUT '"), std::string::npos) << failure->message;
        const auto where = pathShownAfter (failure->message, "it holds the new file, the existing one is now ");
        ASSERT_FALSE (where.empty()) << failure->message;
        EXPECT_EQ (contentAt (where), existingTake) << failure->message;
        EXPECT_EQ (content ("take.wav"), newTake);
        EXPECT_EQ (content ("take.png"), existingPlot);
        // take.wav with the new render, take.png, and the backup holding the old take.
        EXPECT_EQ (names().size(), 3u);
        startCase();
    }
    {
        SCOPED_TRACE ("the take new, the plot fails, the new take cannot be removed");
        put ("take.png", existingPlot);
        // The take is new, so replace call 1 is the plot's. Move call 1, which brings in the new
        // take, succeeds; move call 2 fails, and the new take stays, reported as not removed.
        faults = { { Call::replace, 1, forGood, ERROR_UNABLE_TO_MOVE_REPLACEMENT }, { Call::move, 2, forGood, ERROR_WRITE_PROTECT } };

        const auto failure = commit ({ { "take.wav", newTake }, { "take.png", newPlot } });
        ASSERT_TRUE (failure.has_value());
        expectOneLineFileError (*failure);
        EXPECT_NE (failure->message.find ("; the new OUTPUT '"), std::string::npos) << failure->message;
        EXPECT_NE (failure->message.find ("' could not be removed ("), std::string::npos) << failure->message;
        EXPECT_EQ (content ("take.png"), existingPlot);
        // The new take stays beside the untouched plot.
        EXPECT_EQ (names(), (std::vector<std::string> { "take.png", "take.wav" }));
    }
}

TEST (ReadAt, LeavesTheDescriptorWhereItWas)
{
    wchar_t temporary[MAX_PATH + 1] {};
    ASSERT_NE (GetTempPathW (MAX_PATH + 1, temporary), 0u);
    const auto path = utf8Path (temporary) + "velor-read-at-" + std::to_string (GetCurrentProcessId()) + ".bin";
    const std::string bytes = "0123456789abcdefghij";
    {
        HANDLE file = CreateFileW (widePath (path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE (file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile (file, bytes.data(), (DWORD) bytes.size(), &written, nullptr);
        CloseHandle (file);
    }
    const auto input = openInputFile (path, "'input'");
    // The position is set to 3 first so the later _read shows whether readAt moved it.
    ASSERT_TRUE (seekTo (input.fd, 3));

    char got[4] {};
    EXPECT_EQ (readAt (input.fd, 10, got, sizeof (got)), 4);
    EXPECT_EQ (std::string (got, 4), "abcd");
    // Offset 20 is the end of the 20-byte file, so zero bytes come back.
    EXPECT_EQ (readAt (input.fd, 20, got, sizeof (got)), 0);

    char next = 0;
    // The next byte is read from the position seekTo left; '3' is byte 3 of bytes, so readAt did
    // not move it.
    EXPECT_EQ (_read (input.fd, &next, 1), 1);
    EXPECT_EQ (next, '3');
    closeFile (input.fd);
    DeleteFileW (widePath (path).c_str());
}
