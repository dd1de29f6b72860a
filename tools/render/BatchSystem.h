#pragma once

#include "NativeFiles.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/** What a batch of renders asks of the operating system, spelt once for Linux and once for
    Windows (BatchSystemPosix.cpp, BatchSystemWindows.cpp): a copy of this program per input,
    the interrupt that stops them all, and a look at the output folder and the terminal. */

/** Where the threads reading the children's outputs say that something came: a count of events
    under a lock, and a condition the batch waits on. */
struct Wake
{
    std::mutex lock;
    std::condition_variable condition;
    uint64_t events = 0;
};

/** How a child process ended. */
struct ChildEnding
{
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal, or 0
};

/** A copy of this program correcting one input. Two threads of its own read its standard output
    and error as they come, so it never blocks on a full pipe; the batch takes what they read
    when it wakes. Only the thread that made it may call its members. */
class ChildProcess
{
public:
    /** Starts the program with these arguments (UTF-8; the first is the program's path), its
        standard input empty. Counts an event in `wake` whenever there is something new to take.
        Throws RenderFailure when the system cannot start it. */
    ChildProcess (const std::vector<std::string>& arguments, Wake& wake);
    /** Interrupts a child still running and waits for it: none is ever left behind. */
    ~ChildProcess();
    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** What it wrote to standard output (or error) since the last call. */
    std::string takeOutput();
    std::string takeErrors();

    /** True once it has closed both its outputs: it has ended or is about to. */
    bool outputsClosed() const;

    /** Waits for it to end (after outputsClosed, at once) and says how it did. */
    ChildEnding wait();

    /** Asks it to stop as Ctrl-C would, so it removes its temporary files; harmless once it has ended. */
    void interrupt();

private:
    struct Stream
    {
        intptr_t handle = -1;
        std::string text;
        bool closed = false;
        std::thread reader;
    };
    void start (const std::vector<std::string>& arguments);
    /** Reads a stream until it ends: one reader thread each. */
    void read (Stream& stream);
    std::string take (Stream& stream);

    Wake& wake;
    Stream output, errors;
    intptr_t process = -1; // the process id on Linux, its handle on Windows
    uint64_t processId = 0;
    std::optional<ChildEnding> ending;
};

/** The path of this program's own executable, to start copies of it. */
std::string ownProgramPath();

/** From now on an interrupt (Ctrl-C, and on Linux SIGINT, SIGTERM, SIGHUP, SIGQUIT) only sets a
    flag that interruptReceived reads, so the batch can stop its children and wait for them. */
void catchInterrupts();

/** The interrupt received since catchInterrupts, or 0: the signal's number on Linux, 1 on Windows. */
int interruptReceived();

/** Ends this process as the interrupt would have ended it, had it not been caught. */
[[noreturn]] void endAsInterrupted (int interrupt);

/** What a path reaches, through links: which file, and its size in bytes. */
struct FoundFile
{
    FileIdentity identity;
    int64_t size = 0;
};

/** The file or folder a path reaches, when there is one. */
std::optional<FoundFile> findFile (const std::string& path);

/** Empty when path is a folder a render can write into; otherwise why not. */
std::string folderProblem (const std::string& path);

/** A name as this system's file systems compare it: itself on Linux; on Windows, where names
    differ only in letter case name the same file, in upper case. */
std::string folderEntryKey (const std::string& name);

/** Columns of the terminal standard error shows on, or 0 when unknown. */
int terminalColumns();

/** Makes standard error's terminal follow the cursor controls the progress display uses;
    false when it cannot (an old Windows console). */
bool terminalFollowsCursorControls();
