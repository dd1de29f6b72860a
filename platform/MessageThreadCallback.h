#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/**
    A function run on the message thread, asked for from another thread or at a fixed interval,
    whose owner may be destroyed on any thread.

    A framework Timer or AsyncUpdater destroyed off the message thread can still be called back
    by a timer tick or message that the message thread has already picked up. Here the call goes
    through a small shared core: cancelling waits for a call under way to return, no call starts
    after it, and the core itself is let go on the message thread, after anything that still
    points at it.
*/
class MessageThreadCallback
{
public:
    /** The function runs on the message thread only. */
    explicit MessageThreadCallback (std::function<void()> function);
    /** Cancels; any thread. */
    ~MessageThreadCallback();

    /** Any thread but the audio thread (posting a message locks and may allocate). Runs the
        function once, soon; several requests before it runs give one call. */
    void post();

    /** Any thread. Runs the function every intervalMs until cancelled. */
    void startPolling (int intervalMs);

    /** Any thread. Waits for a call under way to return; the function is never called again. */
    void cancel();

private:
    struct Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCallback)
};
