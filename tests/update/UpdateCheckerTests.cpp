#include "UpdateChecker.h"

#include "HungLookupLog.h"
#include "LoopbackServer.h"
#include "MessageLoop.h"
#include "SelfSignedHttpsServer.h"
#include "SignedUpdateAnswers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <tlhelp32.h>
#endif

namespace
{
using State = UpdateChecker::State;

/** Runs the message loop until the checker has finished its check; returns the final status. */
UpdateStatus waitForResult (UpdateChecker& checker, int timeoutMs = 10000)
{
    runMessageLoopUntil ([&] { return checker.getStatus().state != State::checking; }, timeoutMs);
    pumpMessages (20);
    return checker.getStatus();
}

/** /api/version redirects the given number of times before a valid answer; each step keeps the
    client waiting delayMs first. */
void answerAfterRedirects (LoopbackServer& server, int redirects, int delayMs)
{
    std::string from = "/api/version";

    for (int i = 0; i < redirects; ++i)
    {
        const auto to = "/hop" + std::to_string (i);
        server.setRoute (from, { 302, "", "Location: " + to + "\r\n", delayMs });
        from = to;
    }

    server.setRoute (from, { 200, signedAnswer ("1.1.0", ""), {}, delayMs });
}

#if JUCE_WINDOWS
/** Threads of this process named like the checker's worker. (Windows keeps a thread's name as its
    description, which the threads it starts do not inherit.) */
int countWorkerThreads()
{
    using GetDescription = HRESULT (WINAPI*) (HANDLE, PWSTR*);
    static const auto getDescription = reinterpret_cast<GetDescription> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "GetThreadDescription")));

    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    int count = 0;

    if (getDescription == nullptr || snapshot == INVALID_HANDLE_VALUE)
        return -1;

    THREADENTRY32 entry {};
    entry.dwSize = sizeof (entry);

    for (auto found = Thread32First (snapshot, &entry); found; found = Thread32Next (snapshot, &entry))
    {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;

        if (const auto thread = OpenThread (THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID))
        {
            PWSTR name = nullptr;

            if (SUCCEEDED (getDescription (thread, &name)) && name != nullptr)
            {
                count += juce::String (name) == "VELOR update" ? 1 : 0;
                LocalFree (name);
            }

            CloseHandle (thread);
        }
    }

    CloseHandle (snapshot);
    return count;
}
#else
/** Threads of this process named like the checker's worker, but for the name lookups that the
    tests hold up: those run on threads of the transfer's own, which inherit their starter's name. */
int countWorkerThreads()
{
    const auto lookups = hungLookups.threads();
    int count = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        count += name == "VELOR update" && lookups.count (std::stoi (task.path().filename().string())) == 0 ? 1 : 0;
    }

    return count;
}
#endif

/** Records every broadcast with the state it saw and whether it came on the message thread. */
struct BroadcastLog : juce::ChangeListener
{
    explicit BroadcastLog (UpdateChecker& c) : checker (c) { checker.addChangeListener (this); }
    ~BroadcastLog() override { checker.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        states.push_back (checker.getStatus().state);
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    UpdateChecker& checker;
    std::vector<State> states;
    bool allOnMessageThread = true;
};

const char* stateName (State s)
{
    switch (s)
    {
        case State::idle: return "idle";
        case State::checking: return "checking";
        case State::upToDate: return "upToDate";
        case State::updateAvailable: return "updateAvailable";
        case State::checkFailed: return "checkFailed";
    }

    return "?";
}
} // namespace

void PrintTo (State s, std::ostream* os) { *os << stateName (s); }

//==============================================================================
TEST (UpdateChecker, JudgesAnswersByStatusFormatSignatureVersionAndAddress)
{
    LoopbackServer server;
    ASSERT_NE (server.port(), 0);

    const juce::String https = "https://example.com/velor";
    const auto signature = testKey().sign (testPrefix + "1.1.0|" + https);
    const auto newerSignature = testKey().sign (testPrefix + "1.1.2|" + https);

    struct Case
    {
        const char* name;
        int status;
        std::string body;
        State state;
        juce::String latest, url;
    };

    const Case cases[] = {
        { "same version", 200, signedAnswer ("1.1.0", https), State::upToDate, "1.1.0", https },
        { "missing third number", 200, signedAnswer ("1.1", https), State::upToDate, "1.1", https },
        { "leading v", 200, signedAnswer ("v1.1.0", https), State::upToDate, "v1.1.0", https },
        { "older", 200, signedAnswer ("1.0.9", ""), State::upToDate, "1.0.9", "" },
        { "empty latest", 200, signedAnswer ("", ""), State::upToDate, "", "" },
        { "newer with https", 200, signedAnswer ("1.1.1", https), State::updateAvailable, "1.1.1", https },
        { "newer with HTTPS in capitals", 200, signedAnswer ("1.1.1", "HTTPS://EXAMPLE.COM/V"), State::updateAvailable, "1.1.1", "HTTPS://EXAMPLE.COM/V" },
        { "newer with plain http", 200, signedAnswer ("1.1.1", "http://example.com/velor"), State::checkFailed, "", "" },
        { "newer without address", 200, signedAnswer ("1.1.1", ""), State::checkFailed, "", "" },
        { "brackets inside strings", 200, signedAnswer ("1.1.0", https + juce::String::repeatedString ("[{", 40)), State::upToDate, "1.1.0", https + juce::String::repeatedString ("[{", 40) },
        { "upper-case hex", 200, answerJson ("1.1.0", https, signature.toUpperCase()), State::upToDate, "1.1.0", https },
        { "white space inside the hex", 200, answerJson ("1.1.0", https, " " + signature.substring (0, 50) + " \n\t" + signature.substring (50) + "\r\n"), State::upToDate, "1.1.0", https },
        { "126 hex digits", 200, answerJson ("1.1.0", https, signature.dropLastCharacters (2)), State::checkFailed, "", "" },
        { "odd number of digits", 200, answerJson ("1.1.0", https, signature + "0"), State::checkFailed, "", "" },
        { "non-hex character", 200, answerJson ("1.1.0", https, signature.substring (0, 64) + "x" + signature.substring (64)), State::checkFailed, "", "" },
        { "signature of other fields", 200, answerJson ("1.1.1", https, newerSignature), State::checkFailed, "", "" },
        { "signed by another key", 200, answerJson ("1.1.0", https, TestKey (0x33).sign (testPrefix + "1.1.0|" + https)), State::checkFailed, "", "" },
        { "signed with another prefix", 200, answerJson ("1.1.0", https, testKey().sign ("VELOR-OTHER-PFX1|1.1.0|" + https)), State::checkFailed, "", "" },
        { "missing sig", 200, "{\"latest\":\"1.1.0\",\"url\":\"" + https.toStdString() + "\"}", State::checkFailed, "", "" },
        { "missing latest", 200, "{\"url\":\"" + https.toStdString() + "\",\"sig\":\"" + signature.toStdString() + "\"}", State::checkFailed, "", "" },
        { "status 404", 404, signedAnswer ("1.1.0", https), State::checkFailed, "", "" },
        { "status 500", 500, signedAnswer ("1.1.0", https), State::checkFailed, "", "" },
        { "JSON array", 200, "[\"1.1.0\"]", State::checkFailed, "", "" },
        { "not JSON", 200, "latest=1.1.0", State::checkFailed, "", "" },
        { "empty body", 200, "", State::checkFailed, "", "" },
        { "larger than 64 KiB", 200, signedAnswer ("1.1.0", https) + std::string (70000, ' '), State::checkFailed, "", "" },
        // The framework's parser recurses per level; this depth overflows a worker's stack.
        { "nested 64 Ki deep", 200, std::string (65536, '['), State::checkFailed, "", "" },
        // The same depth behind a string form that only the framework's parser reads as one
        // closed string: single quotes, and an overlong UTF-8 form of the quote.
        { "nested behind a single-quoted string", 200, "['\"'," + std::string (65000, '['), State::checkFailed, "", "" },
        { "nested behind an overlong quote", 200, "[\"\xC0\xA2," + std::string (65000, '['), State::checkFailed, "", "" },
        { "single-quoted object", 200, juce::String (signedAnswer ("1.1.0", https)).replaceCharacter ('"', '\'').toStdString(), State::checkFailed, "", "" },
        { "trailing comma", 200, signedAnswer ("1.1.0", https).insert (signedAnswer ("1.1.0", https).rfind ('}'), ","), State::checkFailed, "", "" },
        // Fields the signing tool never signs, under valid signatures.
        { "separator moved into the version", 200, signedAnswer ("1.1.5|https://example.com", "x"), State::checkFailed, "", "" },
        { "version with a suffix", 200, signedAnswer ("1.2.0-beta", https), State::checkFailed, "", "" },
        { "version with a space", 200, signedAnswer ("1.2.0 ", https), State::checkFailed, "", "" },
        { "address with CR LF", 200, signedAnswer ("1.2.0", "https://example.com/\r\nX-Injected: 1"), State::checkFailed, "", "" },
        { "address with a space", 200, signedAnswer ("1.2.0", "https://example.com/a b"), State::checkFailed, "", "" },
        { "address with quotes", 200, signedAnswer ("1.2.0", "https://example.com/\"a\""), State::checkFailed, "", "" },
        { "address with user information", 200, signedAnswer ("1.2.0", "https://user@evil.example/d"), State::checkFailed, "", "" },
        { "address without a host", 200, signedAnswer ("1.2.0", "https:///d"), State::checkFailed, "", "" },
        { "address with a port, query and fragment", 200, signedAnswer ("1.2.0", "https://example.com:8443/d?os=linux&v=1.2#top"), State::updateAvailable, "1.2.0", "https://example.com:8443/d?os=linux&v=1.2#top" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setRoute ("/api/version", { c.status, c.body, {} });

        auto checker = makeChecker (server.address());
        checker->requestCheck (false);
        const auto status = waitForResult (*checker);

        EXPECT_EQ (status.state, c.state);
        EXPECT_EQ (status.latestVersion, c.latest);
        EXPECT_EQ (status.downloadUrl, c.url);
    }
}

TEST (UpdateChecker, AsksForJsonAndNamesItselfAndThePlatform)
{
    LoopbackServer server;
    server.setRoute ("/api/version", { 200, signedAnswer ("1.1.0", ""), {} });

    auto checker = makeChecker (server.address());
    checker->requestCheck (false);
    ASSERT_EQ (waitForResult (*checker).state, State::upToDate);

    const juce::String head (server.lastRequestHead());
    EXPECT_TRUE (head.startsWith ("GET /api/version HTTP/1.1\r\n")) << head;
    EXPECT_TRUE (head.contains ("\r\nAccept: application/json")) << head;
   #if JUCE_WINDOWS
    EXPECT_TRUE (head.contains ("\r\nUser-Agent: VELOR/1.1.0 (windows)")) << head;
   #else
    EXPECT_TRUE (head.contains ("\r\nUser-Agent: VELOR/1.1.0 (linux)")) << head;
   #endif
    EXPECT_EQ (head.indexOfIgnoreCase ("User-Agent"), head.lastIndexOfIgnoreCase ("User-Agent")) << head;
    // Nothing else goes with it: the request line, Host, Accept and User-Agent.
    EXPECT_EQ (juce::StringArray::fromLines (head).size(), 4) << head;
}

TEST (UpdateChecker, FollowsAtMostTwoRedirects)
{
    struct Case { int redirects; State state; };
    const Case cases[] = { { 1, State::upToDate }, { 2, State::upToDate }, { 3, State::checkFailed } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.redirects << " redirects");
        LoopbackServer server;
        answerAfterRedirects (server, c.redirects, 0);

        auto checker = makeChecker (server.address());
        checker->requestCheck (false);
        EXPECT_EQ (waitForResult (*checker).state, c.state);
    }
}

TEST (UpdateChecker, RedirectsLeadOnlyToWebAddresses)
{
    // A server that counts whoever connects, standing in for any other protocol's server.
    LoopbackServer elsewhere;
    elsewhere.setBehaviour (LoopbackServer::Behaviour::mute);
    const auto port = std::to_string (elsewhere.port());

    for (const auto* target : { "ftp://127.0.0.1:", "file:///etc/passwd?", "gopher://127.0.0.1:", "dict://127.0.0.1:" })
    {
        SCOPED_TRACE (target);
        LoopbackServer server;
        server.setRoute ("/api/version", { 302, "", "Location: " + std::string (target) + port + "/\r\n" });

        auto checker = makeChecker (server.address());
        checker->requestCheck (false);
        EXPECT_EQ (waitForResult (*checker).state, State::checkFailed);
    }

    pumpMessages (200);
    EXPECT_EQ (elsewhere.connectionCount(), 0);
}

TEST (UpdateChecker, RefusedConnectionIsAFailedCheck)
{
    auto checker = makeChecker ("http://127.0.0.1:" + juce::String (LoopbackServer::unusedPort()));
    checker->requestCheck (false);
    EXPECT_EQ (waitForResult (*checker).state, State::checkFailed);
}

TEST (UpdateChecker, UntrustedCertificateIsAFailedCheck)
{
   #if JUCE_WINDOWS
    // Wine's TLS takes any certificate it is shown, whatever the client asks; only Windows itself
    // can show that this one is refused.
    if (GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "under Wine, which does not verify server certificates";
   #endif

    // The answer states its length, so a client that took the certificate would have the whole
    // answer at once, however the server closes the connection.
    const auto body = signedAnswer ("1.1.0", "");
    const auto server = SelfSignedHttpsServer::withWholeAnswers (
        { { "api/version", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                               + juce::String ((int) body.size()) + "\r\n\r\n" + body } });
    ASSERT_TRUE (server->isRunning());
    ASSERT_TRUE (server->trustedHandshakeWorks()) << "the server must work for a client that trusts it";

    auto checker = makeChecker (server->address());
    checker->requestCheck (false);
    EXPECT_EQ (waitForResult (*checker).state, State::checkFailed);
}

TEST (UpdateChecker, OversizedOrSlowBodiesFailWithinTheTimeLimit)
{
    struct Case { const char* name; LoopbackServer::Behaviour behaviour; int bytesPerDrip, intervalMs, timeoutMs; };
    const Case cases[] = {
        // The size cap, not the 8 s limit, must end this one: by then memory would be gone.
        { "endless body", LoopbackServer::Behaviour::endless, 0, 0, 8000 },
        { "one byte a second", LoopbackServer::Behaviour::drip, 1, 1000, 1000 },
        // Fast enough for the transfer's own low-speed limit, so only the time limit ends it;
        // without it the 64 KiB cap would take five minutes to reach.
        { "200 bytes a second", LoopbackServer::Behaviour::drip, 20, 100, 1000 },
    };

    // Generous for a busy machine, yet far below what any of these would take unchecked.
    constexpr int maxElapsedMs = 4000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackServer server;
        server.setBehaviour (c.behaviour, c.bytesPerDrip, c.intervalMs);

        auto checker = makeChecker (server.address(), {}, c.timeoutMs);
        const auto start = juce::Time::getMillisecondCounter();
        checker->requestCheck (false);
        const auto status = waitForResult (*checker, 20000);
        const auto elapsedMs = (int) (juce::Time::getMillisecondCounter() - start);

        EXPECT_EQ (status.state, State::checkFailed);
        EXPECT_LT (elapsedMs, maxElapsedMs);
    }
}

TEST (UpdateChecker, TheTimeLimitCoversTheWholeRequest)
{
    constexpr int timeoutMs = 1500;
    // What a busy machine may add to the limit before the failure is seen on the message thread.
    constexpr int slackMs = 1000;

    struct Case { const char* name; const char* scheme; bool hungLookup; LoopbackServer::Behaviour behaviour; int bytes; int redirects; int delayMs; };
    const Case cases[] = {
        { "127 bytes then silence", "http://", false, LoopbackServer::Behaviour::stall, 127, 0, 0 },
        { "980 bytes then silence", "http://", false, LoopbackServer::Behaviour::stall, 980, 0, 0 },
        { "two redirects, each late", "http://", false, LoopbackServer::Behaviour::answer, 0, 2, 1000 },
        { "an answer that comes too late", "http://", false, LoopbackServer::Behaviour::answer, 0, 0, 2500 },
        { "a handshake that never completes", "https://", false, LoopbackServer::Behaviour::mute, 0, 0, 0 },
        // A name lookup hangs for 20 s (a dead VPN, a firewalled name server): the lookup runs
        // on a thread of the transfer's own, which must not hold the check past its limit.
        { "a name lookup that hangs", "https://", true, LoopbackServer::Behaviour::answer, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackServer server;
        server.setBehaviour (c.behaviour, c.bytes, 1000);
        answerAfterRedirects (server, c.redirects, c.delayMs);

        const auto lookupsBefore = hungLookups.count();
        const auto address = c.hungLookup ? HungLookupLog::hungAddress (c.scheme, server.port())
                                          : c.scheme + juce::String ("127.0.0.1:") + juce::String (server.port());
        auto checker = makeChecker (address, {}, timeoutMs);

        const auto start = juce::Time::getMillisecondCounter();
        checker->requestCheck (false);
        const auto status = waitForResult (*checker, 30000);
        const auto elapsedMs = (int) (juce::Time::getMillisecondCounter() - start);

        EXPECT_EQ (status.state, State::checkFailed);
        EXPECT_LT (elapsedMs, timeoutMs + slackMs);

        if (c.hungLookup)
            EXPECT_EQ (hungLookups.count(), lookupsBefore + 1) << "the lookup did not hang: is the HungLookup library preloaded?";
        else
            EXPECT_GE (server.connectionCount(), 1);
    }
}

TEST (UpdateChecker, DestructionCancelsAStalledRequestQuicklyAndKillsNoThread)
{
    struct Case { const char* name; const char* scheme; bool hungLookup; LoopbackServer::Behaviour behaviour; int bytes; };
    const Case cases[] = {
        { "request never answered", "http://", false, LoopbackServer::Behaviour::silent, 0 },
        { "TLS handshake never answered", "https://", false, LoopbackServer::Behaviour::mute, 0 },
        { "one byte a second", "http://", false, LoopbackServer::Behaviour::drip, 1 },
        { "part of the body, then silence", "http://", false, LoopbackServer::Behaviour::stall, 127 },
        // A project closed while the name lookup hangs: the host must neither wait for the
        // lookup nor see the worker killed (which aborts the process).
        { "name lookup that hangs", "https://", true, LoopbackServer::Behaviour::answer, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackServer server;
        server.setBehaviour (c.behaviour, c.bytes, 1000);
        ASSERT_EQ (countWorkerThreads(), 0);

        // The whole 8 s limit is still ahead when the checker goes.
        const auto lookupsBefore = hungLookups.count();
        auto checker = makeChecker (c.hungLookup ? HungLookupLog::hungAddress (c.scheme, server.port())
                                                 : c.scheme + juce::String ("127.0.0.1:") + juce::String (server.port()));
        // The worker names itself once it runs.
        EXPECT_TRUE (runMessageLoopUntil ([] { return countWorkerThreads() == 1; }, 2000));
        checker->requestCheck (false);

        if (c.hungLookup)
            ASSERT_TRUE (runMessageLoopUntil ([&] { return hungLookups.count() == lookupsBefore + 1; }, 5000))
                << "the lookup did not hang: is the HungLookup library preloaded?";
        else
            ASSERT_TRUE (runMessageLoopUntil ([&] { return server.connectionCount() == 1; }, 5000));

        juce::Thread::sleep (500);   // the worker is now waiting for what never comes
        ASSERT_EQ (checker->getStatus().state, State::checking);

        // A worker stopped by force would abort the process here; one that returns by itself
        // does so well within the second.
        const auto start = juce::Time::getMillisecondCounter();
        checker.reset();
        const auto elapsedMs = (int) (juce::Time::getMillisecondCounter() - start);

        EXPECT_LT (elapsedMs, 1000);
        EXPECT_EQ (countWorkerThreads(), 0);
    }
}

TEST (UpdateChecker, DestructionOffTheMessageThreadWithABroadcastPending)
{
    LoopbackServer server;
    server.setRoute ("/api/version", { 200, signedAnswer ("1.1.0", ""), {} });
    server.holdAnswers (true); // the check stays under way: one broadcast, of "checking"

    /** Counts broadcasts; the first may take its time, as a busy window would. */
    struct SlowListener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            if (++calls == 1 && slow)
            {
                inCall.signal();
                destroyedDuringCall = destroyed.wait (500);
            }
        }

        bool slow = false;
        int calls = 0;
        juce::WaitableEvent inCall, destroyed;
        bool destroyedDuringCall = false;
    };

    // A broadcast not yet delivered when a host thread releases the checker is dropped.
    {
        SlowListener listener;
        auto checker = makeChecker (server.address());
        checker->addChangeListener (&listener);
        checker->requestCheck (false);
        std::thread ([&] { checker.reset(); }).join();
        pumpMessages (100);
        EXPECT_EQ (listener.calls, 0);
    }

    // One being delivered holds the destruction until the listener has returned.
    {
        SlowListener listener;
        listener.slow = true;
        auto checker = makeChecker (server.address());
        checker->addChangeListener (&listener);
        checker->requestCheck (false);

        std::thread destroyer ([&] {
            if (listener.inCall.wait (5000))
                checker.reset();
            listener.destroyed.signal();
        });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return listener.calls > 0; }));
        destroyer.join();

        EXPECT_FALSE (listener.destroyedDuringCall);
        EXPECT_EQ (checker, nullptr);
        pumpMessages (50);
        EXPECT_EQ (listener.calls, 1);
    }
}

TEST (UpdateChecker, EmptyServerAddressNeverAsksAndStaysIdle)
{
    auto checker = makeChecker ("");
    BroadcastLog log (*checker);

    EXPECT_EQ (countWorkerThreads(), 0);

    for (const auto forced : { false, true, false, true })
        checker->requestCheck (forced);

    pumpMessages (50);
    EXPECT_EQ (checker->getStatus().state, State::idle);
    EXPECT_TRUE (log.states.empty());
    EXPECT_EQ (countWorkerThreads(), 0);
}

//==============================================================================
TEST (UpdateChecker, BroadcastsEveryStateChangeOnTheMessageThread)
{
    LoopbackServer server;
    server.setRoute ("/api/version", { 200, signedAnswer ("1.1.1", "https://example.com/d"), {} });
    server.holdAnswers (true);

    std::atomic<juce::int64> nowMs { 5000000 };
    auto checker = makeChecker (server.address(), [&] { return nowMs.load(); });
    BroadcastLog log (*checker);

    checker->requestCheck (false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.states.empty(); }));
    EXPECT_EQ (log.states, (std::vector<State> { State::checking }));

    server.holdAnswers (false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.states.size() == 2; }, 10000));
    EXPECT_EQ (log.states.back(), State::updateAvailable);

    // A request the rate limit refuses changes nothing and broadcasts nothing.
    checker->requestCheck (false);
    pumpMessages (100);
    EXPECT_EQ (log.states.size(), 2u);

    server.setRoute ("/api/version", { 503, "", {} });
    server.holdAnswers (true);
    checker->requestCheck (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.states.size() == 3; }));
    server.holdAnswers (false);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.states.size() == 4; }, 10000));

    EXPECT_EQ (log.states, (std::vector<State> { State::checking, State::updateAvailable, State::checking, State::checkFailed }));
    EXPECT_TRUE (log.allOnMessageThread);
    EXPECT_EQ (checker->getStatus().latestVersion, "");
}

TEST (UpdateChecker, RepeatedRequestsWhileCheckingQueueOneCheck)
{
    LoopbackServer server;
    server.setRoute ("/api/version", { 200, signedAnswer ("1.1.0", ""), {} });
    server.holdAnswers (true);

    auto checker = makeChecker (server.address());
    checker->requestCheck (false);
    checker->requestCheck (false);
    checker->requestCheck (true);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return server.requestCount() == 1; }, 5000));
    server.holdAnswers (false);
    EXPECT_EQ (waitForResult (*checker).state, State::upToDate);

    pumpMessages (200);
    EXPECT_EQ (server.requestCount(), 1);
}

TEST (UpdateChecker, WaitsAnHourAfterSuccessUnlessForced)
{
    LoopbackServer server;
    server.setRoute ("/api/version", { 200, signedAnswer ("1.1.0", ""), {} });

    std::atomic<juce::int64> nowMs { 100000000 };
    auto checker = makeChecker (server.address(), [&] { return nowMs.load(); });

    checker->requestCheck (false);
    ASSERT_EQ (waitForResult (*checker).state, State::upToDate);
    const auto finishedAt = nowMs.load();

    // Answers wait from here on until released, so a check that started is still seen under
    // way however fast the worker is.
    server.holdAnswers (true);
    const auto expectACheckStarted = [&] {
        EXPECT_EQ (checker->getStatus().state, State::checking);
        server.holdAnswers (false);
        EXPECT_EQ (waitForResult (*checker).state, State::upToDate);
        server.holdAnswers (true);
    };

    constexpr juce::int64 hourMs = 3600000;

    nowMs = finishedAt + hourMs - 1;
    checker->requestCheck (false);
    EXPECT_EQ (checker->getStatus().state, State::upToDate);

    nowMs = finishedAt + hourMs;
    checker->requestCheck (false);
    expectACheckStarted();

    // The user's retry is never held back after a success.
    checker->requestCheck (true);
    expectACheckStarted();
    server.holdAnswers (false);

    pumpMessages (50);
    EXPECT_EQ (server.requestCount(), 3);
}

TEST (UpdateChecker, RetriesAfterFailureOnlyAfterOneOrTenSeconds)
{
    LoopbackServer server;
    server.setRoute ("/api/version", { 500, "", {} });

    std::atomic<juce::int64> nowMs { 100000000 };
    auto checker = makeChecker (server.address(), [&] { return nowMs.load(); });

    checker->requestCheck (false);
    ASSERT_EQ (waitForResult (*checker).state, State::checkFailed);
    auto failedAt = nowMs.load();

    struct Step { juce::int64 afterMs; bool forced; bool starts; };
    const Step steps[] = {
        { 999, true, false },
        { 9999, false, false },
        { 1000, true, true },     // a new failure: the clock restarts from here
        { 9999, false, false },
        { 10000, false, true },
    };

    int expectedRequests = 1;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << (step.forced ? "forced " : "unforced ") << step.afterMs << " ms after the failure");
        nowMs = failedAt + step.afterMs;
        // Held, a check that started is still seen under way however fast the worker is.
        server.holdAnswers (true);
        checker->requestCheck (step.forced);
        const auto state = checker->getStatus().state;
        server.holdAnswers (false);

        if (step.starts)
        {
            EXPECT_EQ (state, State::checking);
            EXPECT_EQ (waitForResult (*checker).state, State::checkFailed);
            failedAt = nowMs.load();
            ++expectedRequests;
        }
        else
        {
            EXPECT_EQ (state, State::checkFailed);
        }
    }

    pumpMessages (50);
    EXPECT_EQ (server.requestCount(), expectedRequests);
}
