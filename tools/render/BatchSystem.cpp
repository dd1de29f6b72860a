/*
 * Holds the parts of ChildProcess common to both systems. The constructor starts the child, then
 * one reader thread per output. Taking text and testing closure share wake.lock with those
 * threads. The destructor interrupts and waits for any child without a recorded ending.
 */
#include "BatchSystem.h"

#include <utility>

ChildProcess::ChildProcess (const std::vector<std::string>& arguments, Wake& wakeToCount) : wake (wakeToCount)
{
    start (arguments);
    output.reader = std::thread ([this] { read (output); });
    errors.reader = std::thread ([this] { read (errors); });
}

ChildProcess::~ChildProcess()
{
    if (! ending)
    {
        interrupt();
        wait();
    }
}

std::string ChildProcess::take (Stream& stream)
{
    const std::lock_guard<std::mutex> locked (wake.lock);
    // Swapping in an empty string hands each piece of text out once.
    return std::exchange (stream.text, {});
}

std::string ChildProcess::takeOutput() { return take (output); }

std::string ChildProcess::takeErrors() { return take (errors); }

bool ChildProcess::outputsClosed() const
{
    const std::lock_guard<std::mutex> locked (wake.lock);
    return output.closed && errors.closed;
}
