#pragma once

// Runs the built velor-render as a user's shell would, with byte-exact arguments, and builds
// the audio files it is given, byte by byte, so a test can say exactly what a file contains.
// POSIX and the standard library only.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace RenderToolRun
{
struct Result
{
    int exitCode = -1;     // -1 when ended by a signal
    int signal = 0;        // the signal that ended it, or 0
    std::string output;    // standard output and error, interleaved
    long maxResidentKb = 0; // peak resident memory
    bool timedOut = false;  // killed after Options::timeoutSeconds
};

struct Options
{
    std::vector<std::string> arguments;
    std::string folder;       // working folder
    int folderFd = -1;        // or an open folder, which may already be deleted
    long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes
    double timeoutSeconds = 600;
    /** Called while the tool runs, with its process id; the tool is waited for afterwards. */
    std::function<void (pid_t)> whileRunning;
};

inline Result run (const std::string& program, const Options& options)
{
    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (program.c_str()));
    for (const auto& a : options.arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return {};

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls until exec.
        if (options.folderFd >= 0 ? ::fchdir (options.folderFd) != 0 : (! options.folder.empty() && ::chdir (options.folder.c_str()) != 0))
            ::_exit (126);
        if (options.fileSizeLimit >= 0)
        {
            const rlimit limit { (rlim_t) options.fileSizeLimit, (rlim_t) options.fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        const int devNull = ::open ("/dev/null", O_RDONLY);
        ::dup2 (devNull, STDIN_FILENO);
        ::dup2 (pipeEnds[1], STDOUT_FILENO);
        ::dup2 (pipeEnds[1], STDERR_FILENO);
        ::execv (program.c_str(), argv.data());
        ::_exit (127);
    }
    ::close (pipeEnds[1]);

    Result result;
    std::thread reader ([&] {
        char buffer[4096];
        for (;;)
        {
            const auto n = ::read (pipeEnds[0], buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            result.output.append (buffer, (size_t) n);
        }
    });
    if (options.whileRunning && pid > 0)
        options.whileRunning (pid);

    int status = 0;
    rusage usage {};
    for (int waited = 0;; ++waited)
    {
        const pid_t done = ::wait4 (pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (waited * 0.01 > options.timeoutSeconds && ! result.timedOut)
        {
            result.timedOut = true;
            ::kill (pid, SIGKILL);
        }
        ::usleep (10000);
    }
    reader.join();
    ::close (pipeEnds[0]);

    result.maxResidentKb = usage.ru_maxrss;
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    return result;
}

/** The names in a folder (hidden ones included), sorted. */
inline std::vector<std::string> namesIn (const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        while (const dirent* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.push_back (entry->d_name);
        ::closedir (dir);
    }
    std::sort (names.begin(), names.end());
    return names;
}

inline std::string readBytes (const std::string& path)
{
    std::string bytes;
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n <= 0)
            break;
        bytes.append (buffer, (size_t) n);
    }
    ::close (fd);
    return bytes;
}

inline bool writeBytes (const std::string& path, const std::string& bytes)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    return ::close (fd) == 0 && ok;
}

// ---------------------------------------------------------------------------------------------
// Building audio files by hand.

inline std::string le16 (uint32_t v) { return { (char) (v & 0xff), (char) (v >> 8 & 0xff) }; }
inline std::string le32 (uint32_t v) { return le16 (v & 0xffff) + le16 (v >> 16); }
inline std::string le64 (uint64_t v) { return le32 ((uint32_t) v) + le32 ((uint32_t) (v >> 32)); }
inline std::string be16 (uint32_t v) { return { (char) (v >> 8 & 0xff), (char) (v & 0xff) }; }
inline std::string be32 (uint32_t v) { return be16 (v >> 16) + be16 (v & 0xffff); }

/** A chunk: identifier, 32-bit size (the body's unless given) and body, padded to even length. */
inline std::string chunk (const std::string& id, const std::string& body, bool bigEndian = false, int64_t size = -1, bool pad = true)
{
    const auto n = (uint32_t) (size >= 0 ? size : (int64_t) body.size());
    auto bytes = id + (bigEndian ? be32 (n) : le32 (n)) + body;
    if (pad && body.size() % 2 == 1)
        bytes += '\0';
    return bytes;
}

inline std::string riff (const std::string& chunks, const std::string& id = "RIFF")
{
    return id + le32 ((uint32_t) (chunks.size() + 4)) + "WAVE" + chunks;
}

/** A 'fmt ' body: tag 1 PCM, 3 float. */
inline std::string wavFormat (int channels, uint32_t sampleRate, int bits, int tag = 1, int blockAlign = -1)
{
    const int align = blockAlign >= 0 ? blockAlign : channels * ((bits + 7) / 8);
    return le16 ((uint32_t) tag) + le16 ((uint32_t) channels) + le32 (sampleRate) + le32 (sampleRate * (uint32_t) align)
           + le16 ((uint32_t) align) + le16 ((uint32_t) bits);
}

/** Little-endian 16-bit samples of a steady harmonic tone 30 cents above A3 (so a render
    has something to correct), interleaved over `channels` identical channels. */
inline std::string toneSamples16 (double sampleRate, double seconds, int channels = 1, bool bigEndian = false)
{
    const double hz = 220.0 * std::pow (2.0, 30.0 / 1200.0);
    std::string bytes;
    const auto n = (size_t) (sampleRate * seconds);
    for (size_t i = 0; i < n; ++i)
    {
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2 * 3.14159265358979323846 * h * hz * (double) i / sampleRate) / h;
        const auto s = (uint32_t) (uint16_t) (int16_t) std::lround (0.25 * v * 32767);
        for (int ch = 0; ch < channels; ++ch)
            bytes += bigEndian ? be16 (s) : le16 (s);
    }
    return bytes;
}

/** The AIFF 80-bit extended float of a whole sample rate. */
inline std::string extended (uint32_t rate)
{
    int exponent = 16383 + 31;
    uint64_t mantissa = (uint64_t) rate << 32;
    while ((mantissa & (1ull << 63)) == 0)
    {
        mantissa <<= 1;
        --exponent;
    }
    std::string bytes = be16 ((uint32_t) exponent);
    for (int i = 7; i >= 0; --i)
        bytes += (char) (mantissa >> (8 * i) & 0xff);
    return bytes;
}

inline std::string aiffCommon (int channels, uint32_t frames, int bits, uint32_t sampleRate)
{
    return be16 ((uint32_t) channels) + be32 (frames) + be16 ((uint32_t) bits) + extended (sampleRate);
}

inline std::string form (const std::string& chunks, const std::string& type = "AIFF")
{
    return "FORM" + be32 ((uint32_t) (chunks.size() + 4)) + type + chunks;
}

inline std::string soundData (const std::string& samples) { return chunk ("SSND", be32 (0) + be32 (0) + samples, true); }
} // namespace RenderToolRun
