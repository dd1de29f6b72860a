/*
 * Asks a server for the latest release on a low-priority worker thread and keeps the outcome for
 * any thread to read. requestCheck decides under statusLock whether a check may start, then marks
 * it checking, posts the broadcast and queues runCheck for runJobs. runCheck fetches through
 * fetchJson, accepts only a verified answer, and stores the result under statusLock before posting
 * again. The destructor stops the thread, first cancelling any open stream.
 */
#include "UpdateChecker.h"

#include "ProcessWide.h"
#include "VersionNumbers.h"

// The server address, signing prefix and public key are build settings (cmake/Update.cmake).
#if ! defined (VELOR_UPDATE_SERVER) || ! defined (VELOR_UPDATE_PREFIX) || ! defined (VELOR_UPDATE_PUBLIC_KEY)
 #error "The update server settings are missing from the build."
#endif

namespace
{
const juce::String runningVersion { JucePlugin_VersionString };

#if JUCE_WINDOWS
constexpr const char* platformName = "windows";
#elif JUCE_MAC
constexpr const char* platformName = "mac";
#else
constexpr const char* platformName = "linux";
#endif

// The answer is three short fields; anything near this size is not an answer.
constexpr size_t maxBodyBytes = 64 * 1024;

// Read in small pieces so that the time limit is looked at often even when a server sends a
// few bytes at a time: the stream returns only once it has the number of bytes asked for.
constexpr int readChunkBytes = 128;

// The answer is one flat object; deep nesting only costs stack in the recursive parser.
constexpr int maxJsonNesting = 32;

// Counts bracket depth outside string literals, skipping escaped characters inside them, and
// returns as soon as an opening bracket passes limit: with limit 32, the 33rd nested '{' returns
// true. Stray closing brackets only lower the depth.
bool nestsDeeperThan (const juce::MemoryBlock& json, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (size_t i = 0; i < json.getSize(); ++i)
    {
        const auto c = json[i];

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
    }

    return false;
}
} // namespace

//==============================================================================
UpdateChecker::Worker::Worker (UpdateChecker& checkerToServe)
    : juce::Thread ("VELOR update"), checker (checkerToServe)
{
}

void UpdateChecker::Worker::run()
{
    checker.runJobs();
}

//==============================================================================
UpdateChecker::Settings UpdateChecker::Settings::fromBuild()
{
    Settings s;
    s.serverAddress = VELOR_UPDATE_SERVER;
    s.signingPrefix = VELOR_UPDATE_PREFIX;
    s.publicKeyHex = VELOR_UPDATE_PUBLIC_KEY;
    return s;
}

UpdateChecker::UpdateChecker()
    : UpdateChecker (Settings::fromBuild())
{
}

UpdateChecker::UpdateChecker (Settings settingsToUse)
    : settings (std::move (settingsToUse)),
      publicKey (parsePublicKey (settings.publicKeyHex))
{
    // With no server address the worker never starts, and requestCheck returns at once.
    if (settings.serverAddress.isNotEmpty())
        worker.startThread (juce::Thread::Priority::low);
}

UpdateChecker::~UpdateChecker()
{
    broadcast.cancel();
    worker.signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        // Cancelling wakes a blocked connect or read, which fetchJson then abandons. Because
        // fetchJson sets and clears currentStream under the same lock, this never touches a freed
        // stream.
        if (currentStream != nullptr)
            currentStream->cancel();
    }

    // notify cuts short the worker's waits in runJobs, so it sees the exit flag within
    // stopThread's 4-second limit.
    worker.notify();
    worker.stopThread (4000);
}

juce::int64 UpdateChecker::nowMs() const
{
    // An injected clock replaces wall time for recheck timing only. fetchJson's time limit always
    // uses the millisecond counter.
    return settings.clockMs != nullptr ? settings.clockMs() : juce::Time::currentTimeMillis();
}

//==============================================================================
void UpdateChecker::requestCheck (bool forced)
{
    if (settings.serverAddress.isEmpty())
        return;

    constexpr juce::int64 retryAfterFailureMs = 10000;
    constexpr juce::int64 forcedRetryAfterFailureMs = 1000;
    constexpr juce::int64 recheckAfterSuccessMs = 3599999;   // more than this: one hour

    {
        const juce::ScopedLock sl (statusLock);
        const auto elapsedMs = nowMs() - lastCheck;
        bool start = false;

        switch (state)
        {
            case State::idle:
                start = true;
                break;
            case State::checking:
                break;
            case State::checkFailed:
                // After a failure, a forced request 2 seconds later starts a check, but an
                // unforced one waits for the full 10 seconds.
                start = elapsedMs >= (forced ? forcedRetryAfterFailureMs : retryAfterFailureMs);
                break;
            case State::upToDate:
            case State::updateAvailable:
                // After a success, a check starts only when forced or after the hour. While
                // checking, no request ever starts a second check.
                start = forced || elapsedMs > recheckAfterSuccessMs;
                break;
        }

        if (! start)
            return;

        state = State::checking;
    }

    broadcast.post();

    {
        const juce::ScopedLock sl (jobsLock);
        // The job captures this, so it relies on the destructor's stopThread ending the worker
        // before the checker goes.
        jobs.push_back ([this] { runCheck(); });
    }

    worker.notify();
}

UpdateStatus UpdateChecker::getStatus() const
{
    const juce::ScopedLock sl (statusLock);
    return { state, latestVersion, downloadUrl };
}

//==============================================================================
void UpdateChecker::runJobs()
{
    worker.wait (settings.startPauseMs);

    while (! worker.threadShouldExit())
    {
        std::function<void()> job;

        {
            const juce::ScopedLock sl (jobsLock);

            if (! jobs.empty())
            {
                job = std::move (jobs.front());
                jobs.pop_front();
            }
        }

        // With the queue empty, the worker sleeps for up to 15 minutes or until requestCheck or
        // the destructor notifies it.
        if (job != nullptr)
            job();
        else
            worker.wait (15 * 60 * 1000);
    }
}

void UpdateChecker::runCheck()
{
    // The result starts as a failure, and only a verified answer overwrites it. A bad status, a
    // non-object body, a missing key or a bad signature all end in checkFailed with empty fields.
    UpdateStatus result { State::checkFailed, {}, {} };

    const auto answer = fetchJson (juce::URL (settings.serverAddress + "/api/version"), settings.requestTimeoutMs);

    if (answer.status == 200 && answer.value.isObject() && publicKey.has_value())
    {
        const auto latest = answer.value.getProperty ("latest", {}).toString();
        const auto url = answer.value.getProperty ("url", {}).toString();
        const auto signature = answer.value.getProperty ("sig", {}).toString();

        if (verifySignedText (settings.signingPrefix + latest + "|" + url, signature, *publicKey))
        {
            // An empty version counts as up to date. A newer version whose address is not https
            // leaves the result at checkFailed.
            const auto newer = latest.isNotEmpty() && compareVersions (latest, runningVersion) > 0;

            // A newer release is only offered with a secure download address.
            if (! newer || url.startsWithIgnoreCase ("https://"))
                result = { newer ? State::updateAvailable : State::upToDate, latest, url };
        }
    }

    {
        const juce::ScopedLock sl (statusLock);
        state = result.state;
        latestVersion = result.latestVersion;
        downloadUrl = result.downloadUrl;
        // This is set after failures too, so requestCheck's retry delays count from the end of the
        // last check.
        lastCheck = nowMs();
    }

    broadcast.post();
}

UpdateChecker::FetchResult UpdateChecker::fetchJson (const juce::URL& url, int timeoutMs)
{
    FetchResult result;

    // If shutdown is already under way, no connection is made and the default result is returned.
    if (worker.threadShouldExit())
        return result;

    const auto startMs = juce::Time::getMillisecondCounter();
    const auto timedOut = [&] { return juce::Time::getMillisecondCounter() - startMs > (juce::uint32) timeoutMs; };

    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    stream->withExtraHeaders ("Accept: application/json\r\nUser-Agent: VELOR/" + runningVersion + " (" + platformName + ")")
        .withConnectionTimeout (timeoutMs)
        .withNumRedirectsToFollow (2);

    {
        const juce::ScopedLock sl (streamLock);
        // Published so the destructor can cancel a connect or read that blocks.
        currentStream = stream.get();
    }

    // The exit flag is checked again because the destructor may have looked for a stream before
    // currentStream was set.
    if (! worker.threadShouldExit() && stream->connect (nullptr))
    {
        result.status = stream->getStatusCode();

        juce::MemoryBlock body;
        // A declared length over the limit refuses the body before any read. An unknown length,
        // reported as negative, passes and is bounded by the loop instead.
        bool complete = stream->getTotalLength() <= (juce::int64) maxBodyBytes;

        while (complete)
        {
            char chunk[readChunkBytes];
            const auto bytesRead = stream->read (chunk, (int) sizeof (chunk));

            if (bytesRead > 0)
                body.append (chunk, (size_t) bytesRead);

            // Exceeding the size limit, timing out or shutting down marks the body incomplete. A
            // read of zero or fewer bytes with none of these ends the body as complete.
            if (body.getSize() > maxBodyBytes || timedOut() || worker.threadShouldExit())
                complete = false;
            else if (bytesRead <= 0)
                break;
        }

        // A cut-off transfer (time limit, cancel, network error) is no answer, even if what
        // arrived happens to parse.
        if (complete && ! stream->isError() && ! nestsDeeperThan (body, maxJsonNesting))
            result.value = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (body.getData()),
                                                                      (int) body.getSize()));
    }

    {
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;
    }

    stream.reset();
    return result;
}

//==============================================================================
std::shared_ptr<UpdateChecker> getSharedUpdateChecker()
{
    return getProcessWide<UpdateChecker>();
}
