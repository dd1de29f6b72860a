/*
 * Linux side of running render children and of the batch's own process. start forks and execs a
 * child with its standard output and error on pipes. read drains one pipe into its stream's text,
 * publishing each chunk under the shared wake lock. wait joins both streams' readers, closes the
 * pipes and reaps the child once, caching its ending. noteInterrupt, installed by catchInterrupts,
 * records only the first interrupt signal in one atomic, and endAsInterrupted later ends the
 * program by that same signal. The remaining functions answer small file, folder and terminal
 * questions through stat, access and ioctl.
 */
#include "BatchSystem.h"

#if ! defined (_WIN32)

 #include "RenderFailure.h"

 #include <atomic>
 #include <cerrno>
 #include <climits>
 #include <csignal>
 #include <fcntl.h>
 #include <sys/ioctl.h>
 #include <sys/prctl.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

namespace
{
// The signals taken as a request to stop: blocked around fork, reset to default in the child, and
// caught by catchInterrupts.
const int interruptSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
// Zero until the first interrupt arrives, then that signal's number.
std::atomic<int> interruptSignal { 0 };

void noteInterrupt (int signalNumber)
{
    // compare_exchange replaces only a zero, so SIGTERM arriving after SIGINT leaves SIGINT
    // recorded.
    int none = 0;
    interruptSignal.compare_exchange_strong (none, signalNumber);
}
} // namespace

void ChildProcess::start (const std::vector<std::string>& arguments)
{
    // execv wants a null-terminated array of mutable pointers; these point into arguments, and
    // argv[0] is run as a path, since execv does no PATH search.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    // Close-on-exec everywhere, so no other child holds these pipes open.
    int out[2], err[2];
    if (::pipe2 (out, O_CLOEXEC) != 0)
        throw RenderFailure { "cannot start a render: " + systemReason (errno), 1 };
    if (::pipe2 (err, O_CLOEXEC) != 0)
    {
        // errno is saved before close can overwrite it.
        const int error = errno;
        ::close (out[0]);
        ::close (out[1]);
        throw RenderFailure { "cannot start a render: " + systemReason (error), 1 };
    }
    // The child's standard input becomes /dev/null when this open succeeds; if it fails, the child
    // keeps this program's standard input.
    const int devNull = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

    // The child starts with the interrupts blocked and their actions reset before it unblocks
    // them, so it never runs this program's handler; an interrupt meanwhile reaches it after exec.
    sigset_t blocked, previous;
    sigemptyset (&blocked);
    for (int s : interruptSignals)
        sigaddset (&blocked, s);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &previous);
    // Taken before fork so the child can tell whether its parent died before PR_SET_PDEATHSIG took
    // effect.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls until exec.
        for (int s : interruptSignals)
            ::signal (s, SIG_DFL);
        ::signal (SIGPIPE, SIG_DFL);
        // Should the batch die without a chance to stop it, the child is told as by a kill, so
        // it still removes its temporary files.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        // A parent that ended between fork and prctl will never send the death signal, so the
        // child gives up at once.
        if (::getppid() != parent)
            ::_exit (1);
        if (devNull >= 0)
            ::dup2 (devNull, STDIN_FILENO);
        ::dup2 (out[1], STDOUT_FILENO);
        ::dup2 (err[1], STDERR_FILENO);
        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        ::execv (argv[0], argv.data());
        // A fixed buffer and a bare write, because only async-signal-safe calls are allowed here;
        // 127 is the shell's exit code for a command that cannot be run.
        const char message[] = "velor-render: cannot start a render: the program cannot be run\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
        ::_exit (127);
    }
    // fork's errno is read before the mask restore and the closes can change it. This program's
    // copies of the write ends must be closed, or the readers would never see end of file.
    const int forkError = errno;
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    ::close (out[1]);
    ::close (err[1]);
    if (devNull >= 0)
        ::close (devNull);
    if (pid < 0)
    {
        ::close (out[0]);
        ::close (err[0]);
        throw RenderFailure { "cannot start a render: " + systemReason (forkError), 1 };
    }
    process = pid;
    // processId carries the same pid as a plain 64-bit number.
    processId = (uint64_t) pid;
    output.handle = out[0];
    errors.handle = err[0];
}

// Loops until end of file or an error. Each chunk, and the final close, is published under
// wake.lock, which also bumps wake.events and wakes every waiter.
void ChildProcess::read (Stream& stream)
{
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read ((int) stream.handle, buffer, sizeof (buffer));
        // An interrupted read is retried; any other error closes the stream just as end of file
        // does.
        if (n < 0 && errno == EINTR)
            continue;
        const std::lock_guard<std::mutex> locked (wake.lock);
        if (n > 0)
            stream.text.append (buffer, (size_t) n);
        else
            stream.closed = true;
        ++wake.events;
        wake.condition.notify_all();
        if (n <= 0)
            return;
    }
}

ChildEnding ChildProcess::wait()
{
    // Later calls return the cached ending without joining or waiting again.
    if (ending)
        return *ending;
    // The readers end only when every holder of the write ends has closed them, so once they are
    // joined both streams hold all the text.
    output.reader.join();
    errors.reader.join();
    ::close ((int) output.handle);
    ::close ((int) errors.handle);

    int status = 0;
    // Retried on EINTR. After this the child is reaped and its pid may be reused, which is why
    // interrupt checks ending.
    while (::waitpid ((pid_t) process, &status, 0) < 0 && errno == EINTR)
    {
    }
    ChildEnding ended;
    // Only one of the two fields is set: an exit with 3 sets exitCode to 3, and a kill by SIGTERM
    // sets signal to SIGTERM.
    if (WIFEXITED (status))
        ended.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        ended.signal = WTERMSIG (status);
    ending = ended;
    return ended;
}

void ChildProcess::interrupt()
{
    // Until wait() has collected it, the id cannot name another process.
    if (! ending)
        ::kill ((pid_t) process, SIGINT);
}

// readlink adds no terminator, so the string is built from the length it returns.
std::string ownProgramPath()
{
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (n <= 0)
        throw RenderFailure { "cannot start a render: cannot find the program's own file: " + systemReason (errno), 1 };
    return std::string (path, (size_t) n);
}

// SA_RESTART lets system calls the handler interrupts resume instead of failing with EINTR.
void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    for (int s : interruptSignals)
        ::sigaction (s, &action, nullptr);
    // A reader of the summary that goes away makes writes fail, not the batch end unannounced.
    ::signal (SIGPIPE, SIG_IGN);
}

int interruptReceived() { return interruptSignal.load(); }

// The default action is restored and the signal raised again, so the parent sees a death by that
// signal. _exit runs only if the raise did not end the process, using the shell convention:
// SIGINT, number 2, gives 130.
void endAsInterrupted (int interrupt)
{
    ::signal (interrupt, SIG_DFL);
    ::raise (interrupt);
    ::_exit (128 + interrupt);
}

// Device and inode identify the file whatever path names it; stat follows symbolic links, so a
// link and its target match.
std::optional<FoundFile> findFile (const std::string& path)
{
    struct stat status {};
    if (::stat (path.c_str(), &status) != 0)
        return std::nullopt;
    return FoundFile { { (uint64_t) status.st_dev, (uint64_t) status.st_ino }, (int64_t) status.st_size };
}

// Empty when path is an existing folder that this program may write into and enter; otherwise a
// reason to show.
std::string folderProblem (const std::string& path)
{
    struct stat status {};
    if (::stat (path.c_str(), &status) != 0)
        return errno == ENOENT ? "it does not exist" : systemReason (errno);
    if (! S_ISDIR (status.st_mode))
        return "it is not a folder";
    if (::access (path.c_str(), W_OK | X_OK) != 0)
        return systemReason (errno);
    return {};
}

// Linux names are case-sensitive, so the name is its own key.
std::string folderEntryKey (const std::string& name) { return name; }

// The width of the terminal on standard error, or 0 when standard error is not a terminal.
int terminalColumns()
{
    winsize size {};
    if (::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

// Linux terminals are taken to follow cursor controls without any setup.
bool terminalFollowsCursorControls() { return true; }

#endif
