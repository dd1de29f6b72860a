#include "UpdateChecker.h"

#include "ProcessWide.h"
#include "ReleaseFields.h"
#include "StrictJson.h"
#include "ThreadName.h"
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

// The answer is one flat object. The framework's parser recurses once per level and also reads
// forms that strict JSON does not have (single quotes, overlong UTF-8), so only text that passes
// the strict, depth-bounded check reaches it.
constexpr int maxJsonNesting = 32;
} // namespace

//==============================================================================
UpdateChecker::Worker::Worker (UpdateChecker& checkerToServe)
    : juce::Thread ("VELOR update"), checker (checkerToServe)
{
}

void UpdateChecker::Worker::run()
{
    nameThisThreadForTheSystem (L"VELOR update");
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
    if (settings.serverAddress.isNotEmpty())
        worker.startThread (juce::Thread::Priority::low);
}

UpdateChecker::~UpdateChecker()
{
    broadcast.cancel();
    worker.signalThreadShouldExit();

    transfer.cancel();
    worker.notify();
    worker.stopThread (4000);
}

juce::int64 UpdateChecker::nowMs() const
{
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
                start = elapsedMs >= (forced ? forcedRetryAfterFailureMs : retryAfterFailureMs);
                break;
            case State::upToDate:
            case State::updateAvailable:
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

        if (job != nullptr)
            job();
        else
            worker.wait (15 * 60 * 1000);
    }
}

void UpdateChecker::runCheck()
{
    UpdateStatus result { State::checkFailed, {}, {} };

    const auto answer = fetchJson (settings.serverAddress + "/api/version", settings.requestTimeoutMs);

    if (answer.status == 200 && answer.value.isObject() && publicKey.has_value())
    {
        const auto latest = answer.value.getProperty ("latest", {}).toString();
        const auto url = answer.value.getProperty ("url", {}).toString();
        const auto signature = answer.value.getProperty ("sig", {}).toString();

        // The version must be one the signing tool signs: with a "|" in it, the same signed
        // text could be split into another version and address.
        if (isReleaseVersion (latest.toStdString())
            && verifySignedText (settings.signingPrefix + latest + "|" + url, signature, *publicKey))
        {
            const auto newer = latest.isNotEmpty() && compareVersions (latest, runningVersion) > 0;

            // A newer release is only offered with a well-formed secure download address.
            if (! newer || isDownloadAddress (url.toStdString()))
                result = { newer ? State::updateAvailable : State::upToDate, latest, url };
        }
    }

    {
        const juce::ScopedLock sl (statusLock);
        state = result.state;
        latestVersion = result.latestVersion;
        downloadUrl = result.downloadUrl;
        lastCheck = nowMs();
    }

    broadcast.post();
}

UpdateChecker::FetchResult UpdateChecker::fetchJson (const juce::String& address, int timeoutMs)
{
    FetchResult result;

    if (worker.threadShouldExit())
        return result;

    HttpGet::Request request;
    request.url = address.toStdString();
    request.headers = { "Accept: application/json",
                        ("User-Agent: VELOR/" + runningVersion + " (" + platformName + ")").toStdString() };
    request.timeoutMs = timeoutMs;
    request.maxRedirects = 2;
    request.maxBodyBytes = maxBodyBytes;

    const auto answer = transfer.fetch (request);
    result.status = answer.status;

    // A cut-off transfer (time limit, cancel, network error) is no answer, even if what arrived
    // happens to parse.
    if (answer.complete)
        result.value = parseUpdateAnswer (answer.body);

    return result;
}

juce::var parseUpdateAnswer (const std::string& body)
{
    if (! isStrictJson (body, maxJsonNesting))
        return {};

    return juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()));
}

//==============================================================================
std::shared_ptr<UpdateChecker> getSharedUpdateChecker()
{
    return getProcessWide<UpdateChecker>();
}
