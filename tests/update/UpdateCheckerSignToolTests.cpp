/*
 * Tests that run the built velor-sign tool as a child process and check what it produces against a
 * real UpdateChecker. `keygen` must write a key file and print a public key. `answer` must produce
 * a signed JSON answer; checkAnswer serves it from a loopback server, and the checker's final
 * state shows whether it verified. Each test works in its own temporary folder, which is deleted
 * with everything in it when the test ends. Every error case must exit nonzero with a readable
 * message and print neither a signature nor the secret key.
 */
#include "UpdateChecker.h"

#include "LoopbackServer.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Result of one run; if the process could not be started, exitCode stays -1 and output stays
// empty.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the built velor-sign; stdout only, or stdout and stderr together. */
Run runSignTool (const juce::StringArray& args, bool withErrors = false)
{
    // The tool's path comes first, followed by each argument as its own entry.
    juce::StringArray command { VELOR_SIGN_PATH };
    command.addArray (args);

    juce::ChildProcess process;
    Run run;

    // Without withErrors only stdout is captured, so keygen's output is the public key alone (the
    // second test relies on this); with it, error messages are captured too.
    if (process.start (command, juce::ChildProcess::wantStdOut | (withErrors ? juce::ChildProcess::wantStdErr : 0)))
    {
        // Output is read to the end before waiting; the wait is capped at 10 s, and the exit code
        // is taken whatever the wait returned.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        run.exitCode = (int) process.getExitCode();
    }

    return run;
}

// createTempFile gives a fresh path in the temp folder; the constructor makes it a directory and
// the destructor removes it and its contents.
struct SignToolFolder
{
    SignToolFolder() { folder.createDirectory(); }
    ~SignToolFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Initialised before the constructor body runs, so createDirectory acts on this path.
    juce::File folder { juce::File::createTempFile ("velor-sign-test") };
};

/** Serves the answer and runs one check with the given prefix and key. */
UpdateStatus checkAnswer (const juce::String& answer, const juce::String& prefix, const juce::String& publicKeyHex)
{
    // The body is served verbatim with status 200, so the checker sees exactly what the tool
    // printed.
    LoopbackServer server;
    server.setRoute ("/api/version", { 200, answer.toStdString(), {} });

    UpdateChecker::Settings settings;
    settings.serverAddress = server.address();
    settings.signingPrefix = prefix;
    settings.publicKeyHex = publicKeyHex;

    // The first requestCheck(false) on a new checker starts a check, so nothing here depends on
    // timing; a state other than checkFailed means the signature verified under this prefix and
    // key.
    UpdateChecker checker (settings);
    checker.requestCheck (false);
    // Returns when the check ends or after 10 s; the pump afterwards delivers any messages still
    // queued before the status is read.
    runMessageLoopUntil ([&] { return checker.getStatus().state != UpdateChecker::State::checking; }, 10000);
    pumpMessages (20);
    return checker.getStatus();
}
} // namespace

TEST (UpdateCheckerSignTool, KeygenWritesAPrivateFileAndPrintsOnlyThePublicKey)
{
    SignToolFolder temp;
    const auto keyFile = temp.file ("maker.key");

    const auto made = runSignTool ({ "keygen", keyFile.getFullPathName() }, true);
    ASSERT_EQ (made.exitCode, 0) << made.output;

    // With stderr merged, other lines may come first, so only the last line of the trimmed output
    // is taken: 64 lowercase hex digits, 32 bytes.
    const auto publicKey = juce::StringArray::fromLines (made.output.trim()).strings.getLast().trim();
    EXPECT_EQ (publicKey.length(), 64);
    EXPECT_TRUE (publicKey.containsOnly ("0123456789abcdef"));

    struct stat info {};
    ASSERT_EQ (::stat (keyFile.getFullPathName().toRawUTF8(), &info), 0);
    // Only the owner may read or write the key file.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // The key file's second line holds the secret, also 64 hex digits, which must never reach the
    // output.
    const auto secret = juce::StringArray::fromLines (keyFile.loadFileAsString())[1];
    ASSERT_EQ (secret.length(), 64);
    EXPECT_FALSE (made.output.contains (secret));

    // A second keygen never replaces a key.
    const auto before = keyFile.loadFileAsString();
    // A second keygen on the same path must fail and leave the file byte for byte as it was.
    const auto again = runSignTool ({ "keygen", keyFile.getFullPathName() }, true);
    EXPECT_NE (again.exitCode, 0);
    EXPECT_TRUE (again.output.contains ("already exists")) << again.output;
    EXPECT_EQ (keyFile.loadFileAsString(), before);
}

TEST (UpdateCheckerSignTool, AnswersPassTheCheckersOwnVerification)
{
    SignToolFolder temp;
    const auto keyFile = temp.file ("maker.key").getFullPathName();
    const auto publicKey = runSignTool ({ "keygen", keyFile }).output.trim();
    ASSERT_EQ (publicKey.length(), 64);

    // The checker's own default prefix, so the first answer needs no --prefix option.
    const auto buildPrefix = UpdateChecker::Settings::fromBuild().signingPrefix;
    const juce::String customPrefix = "MAKER-CUSTOM-V02|";
    // A query and a fragment in the address must come through signing unchanged.
    const juce::String url = "https://example.com/velor/1.2.0/download?os=linux&from=app#top";

    const auto answer = runSignTool ({ "answer", "--key", keyFile, "--latest", "1.2.0", "--url", url });
    ASSERT_EQ (answer.exitCode, 0);
    EXPECT_TRUE (answer.output.trim().startsWith ("{\"latest\":\"1.2.0\",\"url\":")) << answer.output;

    // Verified with the build prefix and the printed key, the answer reports version 1.2.0 and the
    // exact address.
    const auto found = checkAnswer (answer.output, buildPrefix, publicKey);
    EXPECT_EQ (found.state, UpdateChecker::State::updateAvailable);
    EXPECT_EQ (found.latestVersion, "1.2.0");
    EXPECT_EQ (found.downloadUrl, url);

    const auto custom = runSignTool ({ "answer", "--key", keyFile, "--latest", "1.0.0", "--url", "https://example.com/1.0.0", "--prefix", customPrefix });
    ASSERT_EQ (custom.exitCode, 0);
    // A custom prefix verifies only when the checker uses the same prefix; the same answer checked
    // under the build prefix fails.
    EXPECT_EQ (checkAnswer (custom.output, customPrefix, publicKey).state, UpdateChecker::State::upToDate);
    EXPECT_EQ (checkAnswer (custom.output, buildPrefix, publicKey).state, UpdateChecker::State::checkFailed);

    // Another maker's key does not vouch for this answer.
    const auto otherKey = runSignTool ({ "keygen", temp.file ("other.key").getFullPathName() }).output.trim();
    EXPECT_EQ (checkAnswer (answer.output, buildPrefix, otherKey).state, UpdateChecker::State::checkFailed);
}

TEST (UpdateCheckerSignTool, ReportsBadKeysAndArgumentsClearly)
{
    SignToolFolder temp;
    const auto keyFile = temp.file ("maker.key").getFullPathName();
    ASSERT_EQ (runSignTool ({ "keygen", keyFile }).exitCode, 0);
    const auto secret = juce::StringArray::fromLines (juce::File (keyFile).loadFileAsString())[1];

    temp.file ("garbage.key").replaceWithText ("hello\n");
    // Broken key files are built from a valid secret: a header line followed by the secret with
    // two digits dropped, or with digit 5 replaced by 'g'.
    temp.file ("short.key").replaceWithText ("VELOR-SIGN ED25519 PRIVATE KEY\n" + secret.dropLastCharacters (2) + "\n");
    temp.file ("bad-digit.key").replaceWithText ("VELOR-SIGN ED25519 PRIVATE KEY\n" + secret.replaceSection (5, 1, "g") + "\n");
    // A directory at a key path is there but cannot be read as a file.
    temp.file ("folder.key").createDirectory();

    const auto path = [&] (const char* name) { return temp.file (name).getFullPathName(); };

    // Each case's name labels its failures; message is a substring the combined output must
    // contain.
    struct Case { const char* name; juce::StringArray args; const char* message; };
    const Case cases[] = {
        { "missing key file", { "answer", "--key", path ("none.key"), "--latest", "1.2.0", "--url", "https://x" }, "does not exist" },
        { "unreadable key file", { "answer", "--key", path ("folder.key"), "--latest", "1.2.0", "--url", "https://x" }, "cannot read key file" },
        { "not a key file", { "answer", "--key", path ("garbage.key"), "--latest", "1.2.0", "--url", "https://x" }, "is not a velor-sign private key file" },
        { "short key", { "answer", "--key", path ("short.key"), "--latest", "1.2.0", "--url", "https://x" }, "is not a velor-sign private key file" },
        { "non-hex key", { "answer", "--key", path ("bad-digit.key"), "--latest", "1.2.0", "--url", "https://x" }, "is not a velor-sign private key file" },
        { "missing url", { "answer", "--key", keyFile, "--latest", "1.2.0" }, "missing --url" },
        { "option without value", { "answer", "--key", keyFile, "--latest", "1.2.0", "--url" }, "missing value after --url" },
        { "unknown option", { "answer", "--key", keyFile, "--latest", "1.2.0", "--url", "https://x", "--force", "1" }, "unknown option" },
        { "short prefix", { "answer", "--key", keyFile, "--latest", "1.2.0", "--url", "https://x", "--prefix", "VELOR-UPDATES|" }, "prefix" },
        { "control character", { "answer", "--key", keyFile, "--latest", "1.2.0\n", "--url", "https://x" }, "control characters" },
        { "separator in the version", { "answer", "--key", keyFile, "--latest", "1.2.0|https://a", "--url", "https://b" }, "must not contain '|'" },
        { "version with a suffix", { "answer", "--key", keyFile, "--latest", "1.2.0-beta", "--url", "https://b" }, "numbers separated by dots" },
        { "address with a space", { "answer", "--key", keyFile, "--latest", "1.2.0", "--url", "https://example.com/a b" }, "https:// address" },
        { "plain http address", { "answer", "--key", keyFile, "--latest", "1.2.0", "--url", "http://example.com/a" }, "https:// address" },
        { "address with user information", { "answer", "--key", keyFile, "--latest", "1.2.0", "--url", "https://u@example.com/" }, "https:// address" },
        { "keygen into a missing folder", { "keygen", path ("no/such/folder.key") }, "cannot create key file" },
        { "no command", {}, "usage" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runSignTool (c.args, true);
        EXPECT_NE (run.exitCode, 0);
        // The expected message, no "sig" field and no secret in any case; the case-insensitive
        // match also catches the secret in capitals.
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_FALSE (run.output.contains ("\"sig\""));
        EXPECT_FALSE (run.output.containsIgnoreCase (secret));
    }
}
