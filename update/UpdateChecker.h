#pragma once

#include "HttpGet.h"
#include "MessageThreadCallback.h"
#include "UpdateSignature.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

struct UpdateStatus;

/**
    Asks the maker's update server whether a newer release exists.

    The request runs on a worker thread of its own; an answer counts only when it carries the
    maker's Ed25519 signature. Every change of state is broadcast, and listeners are called on
    the message thread. One instance is shared by the whole process (getSharedUpdateChecker);
    it may be destroyed on any thread, since hosts release plug-ins from background threads.
*/
class UpdateChecker : public juce::ChangeBroadcaster
{
public:
    /** The check's progress; the values are stable. */
    enum class State
    {
        idle = 0,
        checking = 1,
        upToDate = 2,
        updateAvailable = 3,
        checkFailed = 4
    };

    /** Where and how to ask; the default comes from the build settings. */
    struct Settings
    {
        /** Base address of the update server without a trailing slash; empty switches the checker off. */
        juce::String serverAddress;
        /** Text signed in front of the answer's fields, 17 ASCII characters ending in "|". */
        juce::String signingPrefix;
        /** The maker's Ed25519 public key as 64 hexadecimal digits. */
        juce::String publicKeyHex;
        /** Limit for the whole request, connection and body. */
        int requestTimeoutMs = 8000;
        /** Pause before the first job, cut short by a request. */
        int startPauseMs = 3000;
        /** Wall clock in ms behind the rate limits; Time::currentTimeMillis when empty. */
        std::function<juce::int64()> clockMs;

        /** The values this plug-in was built with. */
        static Settings fromBuild();
    };

    /** Creates a checker with the build settings; the worker starts only when a server is configured. */
    UpdateChecker();
    /** Creates a checker with other settings. */
    explicit UpdateChecker (Settings settingsToUse);
    /** Any thread. Waits for a broadcast being delivered, drops one not yet delivered, cancels a
        running request and stops the worker within 4000 ms. */
    ~UpdateChecker() override;

    /** Message thread. Queues a check unless one is running or the last one was too recent. */
    void requestCheck (bool forced);

    /** Any thread. A consistent copy of the current state and the last answer's fields. */
    UpdateStatus getStatus() const;

private:
    struct FetchResult
    {
        int status = 0;
        juce::var value;
    };

    class Worker : public juce::Thread
    {
    public:
        explicit Worker (UpdateChecker& checkerToServe);
        void run() override;

    private:
        UpdateChecker& checker;
    };

    void runJobs();
    void runCheck();
    FetchResult fetchJson (const juce::String& address, int timeoutMs);
    juce::int64 nowMs() const;

    // Broadcasts go through this rather than the base's own asynchronous message, which a
    // destruction off the message thread could leave pointing at a destroyed object.
    MessageThreadCallback broadcast { [this] { sendSynchronousChangeMessage(); } };

    const Settings settings;
    const std::optional<Ed25519PublicKey> publicKey;

    Worker worker { *this };
    std::deque<std::function<void()>> jobs;
    juce::CriticalSection jobsLock;

    // Cancelled by the destructor, wherever the request is waiting.
    HttpGet transfer;

    State state = State::idle;
    juce::String latestVersion;
    juce::String downloadUrl;
    juce::int64 lastCheck = 0;
    juce::CriticalSection statusLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};

/** A copy of the checker's state with the version and download address of the last valid answer. */
struct UpdateStatus
{
    UpdateChecker::State state = UpdateChecker::State::idle;
    juce::String latestVersion;
    juce::String downloadUrl;
};

/** The update server's answer as a JSON value; void unless the body is strict JSON nested at most
    32 levels deep. Safe on a small stack whatever the body holds. */
juce::var parseUpdateAnswer (const std::string& body);

/** The process-wide checker: shared while anything holds it, created afresh after the last holder lets go. */
std::shared_ptr<UpdateChecker> getSharedUpdateChecker();
