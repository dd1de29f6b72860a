#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests that talk to the network for real. It picks a
// free port, answers each connection on its own thread, and can misbehave on purpose: never
// speak at all, stay silent after the request, stream an endless body, send a body a few bytes
// at a time, or stop in the middle of one. The same code runs on Linux and Windows (Winsock).

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** The few socket calls that differ between the systems. */
namespace loopback
{
#if defined(_WIN32)
using Socket = SOCKET;
using PollEntry = WSAPOLLFD;
constexpr Socket noSocket = INVALID_SOCKET;

/** A new TCP socket; Winsock is started once, before the first. */
inline Socket openSocket()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }();

    return started ? ::WSASocketW (AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT) : noSocket;
}

inline Socket acceptConnection (Socket listener) { return ::accept (listener, nullptr, nullptr); }
inline int pollSockets (PollEntry* entries, int count, int timeoutMs) { return ::WSAPoll (entries, (ULONG) count, timeoutMs); }
inline void closeSocket (Socket s) { ::closesocket (s); }

/** Sends what the socket takes of the bytes (Winsock counts them in an int). */
inline long sendSome (Socket s, const char* bytes, size_t count)
{
    return ::send (s, bytes, (int) std::min<size_t> (count, 1 << 20), 0);
}
#else
using Socket = int;
using PollEntry = pollfd;
constexpr Socket noSocket = -1;

inline Socket openSocket() { return ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline Socket acceptConnection (Socket listener) { return ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC); }
inline int pollSockets (PollEntry* entries, int count, int timeoutMs) { return ::poll (entries, (nfds_t) count, timeoutMs); }
inline void closeSocket (Socket s) { ::close (s); }

/** Sends what the socket takes of the bytes; a client that left raises no signal. */
inline long sendSome (Socket s, const char* bytes, size_t count) { return ::send (s, bytes, count, MSG_NOSIGNAL); }
#endif
} // namespace loopback

class LoopbackServer
{
public:
    using Socket = loopback::Socket;

    enum class Behaviour
    {
        answer,    // the route's status, headers and body, then close
        silent,    // read the request, never answer
        endless,   // status 200, then an endless body as fast as the client takes it
        drip,      // status 200, then dripBytes every dripIntervalMs, never ending
        stall,     // status 200 and a length of 65000 bytes, then dripBytes of them and silence
        mute       // accept the connection, never read or write (a TLS handshake never completes)
    };

    struct Route
    {
        int status = 200;
        std::string body;
        std::string extraHeaders;   // each line ending in "\r\n"
        int delayMs = 0;            // silence between reading the request and answering
    };

    LoopbackServer()
    {
        listenFd = loopback::openSocket();
       #if ! defined(_WIN32)
        // (On Windows the option would let another socket take over the port.)
        const int one = 1;
        ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
       #endif

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;

        if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
            && ::listen (listenFd, 16) == 0)
        {
            socklen_t size = sizeof (address);
            ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &size);
            boundPort = ntohs (address.sin_port);
            acceptThread = std::thread ([this] { acceptLoop(); });
        }
    }

    ~LoopbackServer()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }

        changed.notify_all();

        if (acceptThread.joinable())
            acceptThread.join();

        for (auto& t : connectionThreads)
            t.join();

        if (listenFd != loopback::noSocket)
            loopback::closeSocket (listenFd);
    }

    /** The port, or 0 when the server could not start. */
    int port() const { return boundPort; }

    /** "http://127.0.0.1:PORT", without a trailing slash. */
    std::string address() const { return "http://127.0.0.1:" + std::to_string (boundPort); }

    void setRoute (const std::string& path, Route route)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        routes[path] = std::move (route);
    }

    void setBehaviour (Behaviour newBehaviour, int bytesPerDrip = 1, int intervalMs = 1000)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        behaviour = newBehaviour;
        dripBytes = bytesPerDrip;
        dripIntervalMs = intervalMs;
    }

    /** While held, every request is read and counted but waits before it is answered. */
    void holdAnswers (bool hold)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            held = hold;
        }

        changed.notify_all();
    }

    /** Requests read completely so far. */
    int requestCount() const { return requests.load(); }

    /** Connections accepted so far, whether or not a request came. */
    int connectionCount() const { return connections.load(); }

    /** The request line and headers of the last request. */
    std::string lastRequestHead() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lastHead;
    }

    /** A loopback port that nothing listens on (taken from the system and released again). */
    static int unusedPort()
    {
        const auto fd = loopback::openSocket();
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t size = sizeof (address);
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size);
        loopback::closeSocket (fd);
        return ntohs (address.sin_port);
    }

private:
    bool isStopping()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return stopping;
    }

    /** Waits up to timeoutMs for the socket to be ready; false when stopping or failed. */
    bool waitFor (Socket fd, short events, int timeoutMs)
    {
        constexpr int sliceMs = 20;

        for (int waited = 0; waited < timeoutMs; waited += sliceMs)
        {
            if (isStopping())
                return false;

            loopback::PollEntry p { fd, events, 0 };
            const auto n = loopback::pollSockets (&p, 1, sliceMs);

            if (n < 0)
                return false;

            if (n > 0)
                return (p.revents & events) != 0;
        }

        return false;
    }

    void acceptLoop()
    {
        while (! isStopping())
        {
            loopback::PollEntry p { listenFd, POLLIN, 0 };

            if (loopback::pollSockets (&p, 1, 20) <= 0)
                continue;

            const auto fd = loopback::acceptConnection (listenFd);

            if (fd == loopback::noSocket)
                continue;

            const std::lock_guard<std::mutex> lock (mutex);
            connectionThreads.emplace_back ([this, fd] { serve (fd); loopback::closeSocket (fd); });
        }
    }

    bool sendAll (Socket fd, const std::string& data)
    {
        size_t offset = 0;

        while (offset < data.size())
        {
            if (! waitFor (fd, POLLOUT, 10000))
                return false;

            const auto n = loopback::sendSome (fd, data.data() + offset, data.size() - offset);

            if (n <= 0)
                return false;

            offset += (size_t) n;
        }

        return true;
    }

    Behaviour currentBehaviour()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return behaviour;
    }

    /** Holds the connection open without a word until the server stops or the client leaves. */
    void keepQuiet (Socket fd)
    {
       #if defined(_WIN32)
        // Winsock's poll takes no socket asked about no events, and a client that leaves looks
        // as readable as one whose request waits unread; so this just waits for the server.
        (void) fd;

        while (! isStopping())
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
       #else
        while (waitFor (fd, 0, 1000000))
        {
        }
       #endif
    }

    void serve (Socket fd)
    {
        ++connections;

        if (currentBehaviour() == Behaviour::mute)
        {
            keepQuiet (fd);
            return;
        }

        std::string head;
        char buffer[1024];

        while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 16384)
        {
            if (! waitFor (fd, POLLIN, 5000))
                return;

            const auto n = ::recv (fd, buffer, (int) sizeof (buffer), 0);

            if (n <= 0)
                return;

            head.append (buffer, (size_t) n);
        }

        const auto pathStart = head.find (' ') + 1;
        const auto path = head.substr (pathStart, head.find (' ', pathStart) - pathStart);

        Behaviour mode;
        Route route { 404, "not found", {} };
        int bytesPerDrip, intervalMs;

        {
            std::unique_lock<std::mutex> lock (mutex);
            lastHead = head.substr (0, head.find ("\r\n\r\n"));
            ++requests;
            changed.wait (lock, [this] { return ! held || stopping; });

            if (stopping)
                return;

            mode = behaviour;
            bytesPerDrip = dripBytes;
            intervalMs = dripIntervalMs;

            if (const auto found = routes.find (path); found != routes.end())
                route = found->second;
        }

        for (int waited = 0; waited < route.delayMs && ! isStopping(); waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        switch (mode)
        {
            case Behaviour::mute:
                break;

            case Behaviour::stall:
                if (sendAll (fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 65000\r\n\r\n"
                                     + std::string ((size_t) bytesPerDrip, ' ')))
                    keepQuiet (fd);
                break;

            case Behaviour::answer:
                sendAll (fd, "HTTP/1.1 " + std::to_string (route.status) + (route.status == 200 ? " OK" : " Status")
                                 + "\r\nContent-Type: application/json\r\nContent-Length: "
                                 + std::to_string (route.body.size()) + "\r\nConnection: close\r\n"
                                 + route.extraHeaders + "\r\n" + route.body);
                break;

            case Behaviour::silent:
                while (waitFor (fd, POLLIN, 1000000))
                    if (::recv (fd, buffer, (int) sizeof (buffer), 0) <= 0)
                        break;
                break;

            case Behaviour::endless:
            {
                const std::string filler (16384, ' ');

                if (sendAll (fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{"))
                    while (sendAll (fd, filler))
                    {
                    }
                break;
            }

            case Behaviour::drip:
            {
                const std::string piece ((size_t) bytesPerDrip, ' ');

                if (sendAll (fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{"))
                    while (sendAll (fd, piece))
                    {
                        // Sleep in slices so that stopping the server is not held up.
                        for (int waited = 0; waited < intervalMs && ! isStopping(); waited += 10)
                            std::this_thread::sleep_for (std::chrono::milliseconds (10));
                    }
                break;
            }
        }
    }

    Socket listenFd = loopback::noSocket;
    int boundPort = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool held = false;
    Behaviour behaviour = Behaviour::answer;
    int dripBytes = 1;
    int dripIntervalMs = 1000;
    std::map<std::string, Route> routes;
    std::string lastHead;
    std::atomic<int> requests { 0 };
    std::atomic<int> connections { 0 };

    std::thread acceptThread;
    std::vector<std::thread> connectionThreads;
};
