#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

/**
    One HTTP or HTTPS GET at a time, bounded in time and size and cancellable from any thread.

    The time limit covers the whole request: name lookup, connection, TLS handshake, every
    redirect and the body. Redirects lead only to http:// or https:// addresses, and only to
    https:// ones once the request started on https://. A body larger
    than the limit ends the transfer at once. cancel() ends a transfer under way within
    milliseconds, wherever it waits (a handshake that never completes included), and makes
    every later fetch return at once; it is for the owner's destruction.
*/
class HttpGet
{
public:
    struct Request
    {
        std::string url;
        std::vector<std::string> headers;   // "Name: value", without line ends
        int timeoutMs = 8000;
        long maxRedirects = 2;
        std::size_t maxBodyBytes = 64 * 1024;
        /** A PEM file of certificate authorities to trust instead of the system's; for tests. */
        std::string certificateAuthorities;
    };

    struct Answer
    {
        int status = 0;              // the final answer's HTTP status, 0 when there was none
        std::string body;
        bool complete = false;       // the whole body arrived, within the limits, uncancelled
    };

    HttpGet() = default;

    /** Blocks until the answer is complete, a limit is reached or cancel() is called. One
        thread at a time. */
    Answer fetch (const Request& request);

    /** Any thread; final. */
    void cancel();

private:
    std::atomic<bool> cancelled { false };
    std::mutex transferLock;
    void* current = nullptr;   // the transfer under way (its handle to wake or cancel), under transferLock

    HttpGet (const HttpGet&) = delete;
    HttpGet& operator= (const HttpGet&) = delete;
};
