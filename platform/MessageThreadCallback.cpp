#include "MessageThreadCallback.h"

struct MessageThreadCallback::Core : private juce::Timer,
                                     private juce::AsyncUpdater
{
    explicit Core (std::function<void()> f) : function (std::move (f)) {}

    ~Core() override
    {
        cancelPendingUpdate();
        stopTimer();
    }

    void run()
    {
        const juce::ScopedLock sl (lock);
        if (! active)
            return;

        ++depth;
        function();
        --depth;
    }

    void timerCallback() override { run(); }
    void handleAsyncUpdate() override { run(); }

    using juce::AsyncUpdater::cancelPendingUpdate;
    using juce::AsyncUpdater::triggerAsyncUpdate;
    using juce::Timer::startTimer;
    using juce::Timer::stopTimer;

    const std::function<void()> function;
    juce::CriticalSection lock;
    bool active = true;  // guarded by lock
    int depth = 0;       // calls under way; message thread only
};

MessageThreadCallback::MessageThreadCallback (std::function<void()> function)
    : core (std::make_shared<Core> (std::move (function)))
{
}

MessageThreadCallback::~MessageThreadCallback()
{
    cancel();

    // On the message thread, outside a call of its own, nothing can still reach the core. Anywhere
    // else a tick or message already picked up may yet arrive, so the core lives until the
    // message thread has moved past it. Without a message manager nothing is ever delivered.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool nothingCanReachIt = messageManager == nullptr
                                   || (messageManager->isThisTheMessageThread() && core->depth == 0);

    if (! nothingCanReachIt)
        juce::MessageManager::callAsync ([released = std::move (core)] {});
}

void MessageThreadCallback::post()
{
    core->triggerAsyncUpdate();
}

void MessageThreadCallback::startPolling (int intervalMs)
{
    core->startTimer (intervalMs);
}

void MessageThreadCallback::cancel()
{
    core->stopTimer();
    core->cancelPendingUpdate();

    // Taking the lock waits for a call under way on the message thread; the same thread (a call
    // that cancels itself) gets it at once, since the lock is re-entrant.
    const juce::ScopedLock sl (core->lock);
    core->active = false;
}
