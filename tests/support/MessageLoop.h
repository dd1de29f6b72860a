#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own single step of the message loop (what runDispatchLoopUntil repeats).
// The plug-in is built without modal loops, so tests drive the loop through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the message loop on the calling (message) thread until done() holds or timeoutMs
    passes. Returns whether done() held. */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Delivers the messages that are pending on the message thread, for up to milliseconds. */
inline void pumpMessages (int milliseconds = 20)
{
    runMessageLoopUntil ([] { return false; }, milliseconds);
}
