/*
 * Linux half of the native file layer. It uses plain POSIX descriptors opened close-on-exec, reads
 * at offsets through pread, and writes that retry short counts and interrupts until everything is
 * written. openInputFile inspects the descriptor it opened rather than the path, so the type,
 * identity and size it reports belong to the file that is then read.
 */
#include "NativeFiles.h"

#if ! defined (_WIN32)

 #include "RenderFailure.h"

 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

OpenedInput openInputFile (const std::string& path, const std::string& shownName)
{
    const auto fail = [&] (const std::string& reason) { return RenderFailure { "cannot read " + shownName + ": " + reason, 1 }; };

    OpenedInput opened;
    // Non-blocking, so a FIFO without a writer is refused at once instead of waiting for one.
    opened.fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened.fd < 0)
    {
        const int error = errno;
        // ENOENT gets its own short wording; every other error uses the system's reason.
        throw fail (error == ENOENT ? std::string ("no such file") : systemReason (error));
    }
    struct stat status {};
    const auto refuse = [&] (const std::string& reason) {
        ::close (opened.fd);
        return fail (reason);
    };
    // fstat on the open descriptor describes the very file that was opened, even if the path
    // changes meanwhile.
    if (::fstat (opened.fd, &status) != 0)
        throw refuse (systemReason (errno));
    if (S_ISDIR (status.st_mode))
        throw refuse ("it is a folder");
    // Anything but a regular file is refused. For a regular file, O_NONBLOCK is cleared on the
    // next line, since it mattered only while opening.
    if (! S_ISREG (status.st_mode))
        throw refuse ("it is not a regular file (a pipe, device or socket); VELOR reads files only");
    ::fcntl (opened.fd, F_SETFL, ::fcntl (opened.fd, F_GETFL) & ~O_NONBLOCK);

    opened.identity = { (uint64_t) status.st_dev, (uint64_t) status.st_ino };
    opened.size = (int64_t) status.st_size;
    return opened;
}

// pread leaves the descriptor's position where it was. Interrupted calls are retried, and any
// other result, a short count included, is returned as it is.
int64_t readAt (int fd, int64_t offset, void* destination, size_t n)
{
    for (;;)
    {
        const auto got = ::pread (fd, destination, n, (off_t) offset);
        if (got < 0 && errno == EINTR)
            continue;
        return (int64_t) got;
    }
}

// True only when lseek lands exactly at offset.
bool seekTo (int fd, int64_t offset) { return ::lseek (fd, (off_t) offset, SEEK_SET) == (off_t) offset; }

// A write that returns 0 with bytes still left is reported as ENOSPC, so the caller has an errno
// to show.
bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= (size_t) n;
    }
    return true;
}

void closeFile (int fd) { ::close (fd); }

bool standardErrorIsTerminal() { return ::isatty (STDERR_FILENO) != 0; }

// Linux hands main its arguments as bytes, which are taken unchanged as UTF-8.
std::vector<std::string> commandLineArguments (int argc, char** argv) { return { argv, argv + argc }; }

bool isFolderSeparator (char c) { return c == '/'; }

#endif
