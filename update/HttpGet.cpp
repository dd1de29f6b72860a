#include "HttpGet.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>

#if JUCE_LINUX || JUCE_BSD
 #include <curl/curl.h>
#endif

#if JUCE_LINUX || JUCE_BSD

namespace
{
struct Transfer
{
    std::string body;
    std::size_t maxBodyBytes = 0;
    bool tooLarge = false;
};

std::size_t collectBody (char* data, std::size_t size, std::size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*> (userData);
    const auto bytes = size * count;

    if (transfer.body.size() + bytes > transfer.maxBodyBytes)
    {
        // Returning less than was offered ends the transfer with an error.
        transfer.tooLarge = true;
        return 0;
    }

    transfer.body.append (data, bytes);
    return bytes;
}

struct EasyHandle
{
    CURL* handle = curl_easy_init();
    ~EasyHandle() { curl_easy_cleanup (handle); }
};

struct HeaderList
{
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all (list); }
};
} // namespace

HttpGet::Answer HttpGet::fetch (const Request& request)
{
    Answer answer;

    if (cancelled.load())
        return answer;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (request.timeoutMs);

    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;

    EasyHandle easy;
    HeaderList headers;

    if (easy.handle == nullptr)
        return answer;

    for (const auto& header : request.headers)
        headers.list = curl_slist_append (headers.list, header.c_str());

    auto* const e = easy.handle;
    curl_easy_setopt (e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (e, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (e, CURLOPT_MAXREDIRS, request.maxRedirects);
    // The transfer's own limit for the whole request, redirects included (it also bounds the
    // connection); the loop below keeps the same deadline in case a stage does not look at it.
    curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) request.timeoutMs);
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, &transfer);

    CURLM* const multi = curl_multi_init();

    if (multi == nullptr)
        return answer;

    curl_multi_add_handle (multi, e);

    {
        const std::lock_guard<std::mutex> lock (transferLock);
        current = multi;
    }

    CURLcode result = CURLE_OPERATION_TIMEDOUT;

    for (;;)
    {
        // cancel() sets the flag before it wakes the poll below, so a wake-up is never missed.
        if (cancelled.load())
        {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }

        const auto now = Clock::now();

        if (now >= deadline)
            break;

        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            result = CURLE_FAILED_INIT;
            break;
        }

        if (running == 0)
        {
            int queued = 0;

            while (const auto* message = curl_multi_info_read (multi, &queued))
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;

            break;
        }

        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();
        curl_multi_poll (multi, nullptr, 0, (int) std::clamp<long long> (leftMs, 1, 1000), nullptr);
    }

    {
        const std::lock_guard<std::mutex> lock (transferLock);
        current = nullptr;
    }

    long status = 0;
    curl_easy_getinfo (e, CURLINFO_RESPONSE_CODE, &status);

    curl_multi_remove_handle (multi, e);
    curl_multi_cleanup (multi);

    answer.status = (int) status;
    answer.complete = result == CURLE_OK && ! transfer.tooLarge;
    answer.body = std::move (transfer.body);
    return answer;
}

void HttpGet::cancel()
{
    cancelled.store (true);

    const std::lock_guard<std::mutex> lock (transferLock);

    if (current != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (current));
}

#else

// Elsewhere the framework's own web stream carries the request, read in small pieces so that
// the deadline is looked at often.
HttpGet::Answer HttpGet::fetch (const Request& request)
{
    Answer answer;

    if (cancelled.load())
        return answer;

    const auto startMs = juce::Time::getMillisecondCounter();
    const auto timedOut = [&] { return juce::Time::getMillisecondCounter() - startMs > (juce::uint32) request.timeoutMs; };

    juce::StringArray headers;

    for (const auto& header : request.headers)
        headers.add (header);

    juce::WebInputStream stream (juce::URL (request.url), false);
    stream.withExtraHeaders (headers.joinIntoString ("\r\n"))
        .withConnectionTimeout (request.timeoutMs)
        .withNumRedirectsToFollow ((int) request.maxRedirects);

    {
        const std::lock_guard<std::mutex> lock (transferLock);
        current = &stream;
    }

    if (! cancelled.load() && stream.connect (nullptr))
    {
        answer.status = stream.getStatusCode();
        bool withinLimits = stream.getTotalLength() <= (juce::int64) request.maxBodyBytes;

        while (withinLimits)
        {
            char chunk[128];
            const auto bytesRead = stream.read (chunk, (int) sizeof (chunk));

            if (bytesRead > 0)
                answer.body.append (chunk, (std::size_t) bytesRead);

            if (answer.body.size() > request.maxBodyBytes || timedOut() || cancelled.load())
                withinLimits = false;
            else if (bytesRead <= 0)
                break;
        }

        answer.complete = withinLimits && ! stream.isError();
    }

    {
        const std::lock_guard<std::mutex> lock (transferLock);
        current = nullptr;
    }

    return answer;
}

void HttpGet::cancel()
{
    cancelled.store (true);

    const std::lock_guard<std::mutex> lock (transferLock);

    if (current != nullptr)
        static_cast<juce::WebInputStream*> (current)->cancel();
}

#endif
