#pragma once

#include <atomic>

/**
    The audio side of a key or scale change. Listeners count change requests; the message thread
    rewrites the note switches and then records the count it served. From the first block after a
    request until that record catches up, the engine gets the new scale's notes instead of the
    switches, so it never waits for the message thread. Audio thread only.
*/
class ScaleOverride
{
public:
    /** Returns the 12-bit mask for the engine. readSwitches() gives the note switches' mask and
        readScaleMask() the mask of the current key and scale, read only when a new request is
        taken over; newRequest then says so, and the caller sends the mask even if unchanged. */
    template <typename ReadSwitches, typename ReadScaleMask>
    int choose (const std::atomic<int>& requestCount, const std::atomic<int>& handledCount,
                ReadSwitches&& readSwitches, ReadScaleMask&& readScaleMask, bool& newRequest) noexcept
    {
        // Read before the switches: the message thread records its count after rewriting them, so
        // a count that says "done" guarantees that the switches read next are the new ones. Read
        // the other way round, an update finishing in between gives one block of the old scale.
        const int handled = handledCount.load();
        int mask = readSwitches();

        const int requests = requestCount.load();
        newRequest = requests != requestSeen;
        if (newRequest)
        {
            requestSeen = requests;
            overrideMask = readScaleMask();
            pending = true;
        }

        if (pending)
        {
            if (handled == requestSeen)
                pending = false;
            else
                mask = overrideMask;
        }

        return mask;
    }

private:
    int requestSeen = 0;    // the last request count taken over
    bool pending = false;   // the scale's mask stands in for the switches
    int overrideMask = 0;   // the mask of the key and scale at that request
};
