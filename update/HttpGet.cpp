#include "HttpGet.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include <curl/curl.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace
{
/** Whether the address starts with https://, in any case. */
bool isSecureAddress (const std::string& url)
{
    constexpr char scheme[] = "https://";
    constexpr std::size_t length = sizeof (scheme) - 1;

    if (url.size() < length)
        return false;

    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower ((unsigned char) url[i]) != scheme[i])
            return false;

    return true;
}

/** libcurl looks names up on a thread of its own. A transfer that ends before its lookup does
    leaves that thread behind to finish on its own (CURLOPT_QUICK_EXIT), rather than waiting for
    it: a lookup that hangs takes 5 s per attempt and name server. The thread runs the library's
    code until the lookup returns, so the library must stay loaded even if the host unloads the
    plug-in (and with it our reference to the library) first. */
void keepResolverCodeLoaded()
{
   #if JUCE_WINDOWS
    // On Windows the library is linked into this module, so the code that thread runs is our
    // own: the module is pinned, loaded until the process ends, and only once a transfer has
    // been cut short, so that a host can still unload it when no lookup was left behind.
    static const bool kept = [] {
        HMODULE module = nullptr;
        return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR> (&curl_easy_init), &module)
               != 0;
    }();
   #else
    static const bool kept = [] {
        Dl_info library {};

        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) == 0 || library.dli_fname == nullptr)
            return false;

        // Never closed: RTLD_NODELETE keeps the library mapped for the life of the process.
        return dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
   #endif

    juce::ignoreUnused (kept);
}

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
    // The signed answer carries no date: once a request has left https, anyone on the path could
    // replay an old answer for ever. A request that starts secure stays secure.
    curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, isSecureAddress (request.url) ? "https" : "http,https");
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (e, CURLOPT_MAXREDIRS, request.maxRedirects);
    // The transfer's own limit for the whole request, redirects included (it also bounds the
    // connection); the loop below keeps the same deadline in case a stage does not look at it.
    curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) request.timeoutMs);
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    // Ending the transfer must not wait for a name lookup that hangs (see keepResolverCodeLoaded).
    curl_easy_setopt (e, CURLOPT_QUICK_EXIT, 1L);

    if (! request.certificateAuthorities.empty())
        curl_easy_setopt (e, CURLOPT_CAINFO, request.certificateAuthorities.c_str());

   #if JUCE_WINDOWS
    // Windows' TLS also asks whether the certificate was revoked. Where the revocation servers
    // cannot be reached (behind many company firewalls) that question has no answer, which
    // would fail every check; a certificate known to be revoked is still refused.
    curl_easy_setopt (e, CURLOPT_SSL_OPTIONS, (long) CURLSSLOPT_REVOKE_BEST_EFFORT);
   #endif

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

    // A transfer cut short (on any hop of a redirect) may leave a lookup running behind it.
    if (result != CURLE_OK)
        keepResolverCodeLoaded();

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

