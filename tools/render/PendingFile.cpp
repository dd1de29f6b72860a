/*
 * Implements PendingFile on POSIX systems. The constructor resolves the target, checks it and
 * opens its real folder as a descriptor, and every later step works relative to that descriptor.
 * create makes a hidden temporary file there and records its folder and name in a fixed slot table
 * that the signal handler reads. close flushes and closes the file. commitAll then swaps or
 * renames every temporary file over its target with signals blocked, and undoes the earlier ones
 * if a later one fails. The destructor removes any temporary file that was not committed.
 */
#include "PendingFile.h"

#if ! defined (_WIN32)

 #include "RenderFailure.h"

 #include <atomic>
 #include <cerrno>
 #include <climits>
 #include <csignal>
 #include <cstdlib>
 #include <cstring>
 #include <fcntl.h>
 #include <random>
 #include <stdio.h>
 #include <unistd.h>

namespace
{
// What the signal handler may touch: fixed storage and atomics only.
constexpr int maxSlots = 8;
// ".velor-", eight letters and ".tmp" make 19 characters, so every temporary name fits with its
// terminator.
constexpr size_t maxTemporaryName = 32;
// A folder of -1 means the slot is free. The name is written before the folder is published, so
// the handler never reads a half-written name.
struct Slot
{
    std::atomic<int> folder { -1 };
    char name[maxTemporaryName] {};
};
Slot slots[maxSlots];
// Set only at the end of commitAll. It silences the interrupted message, because nothing is left
// to undo once every file is in place.
std::atomic<bool> everythingCommitted { false };

const int cleanupSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

// Uses only unlinkat and write, which a signal handler may call. It then restores the default
// action and raises the signal again, so the process ends with that signal's usual status.
void removeTemporaryFilesAndDie (int signalNumber)
{
    for (auto& slot : slots)
        if (const int folder = slot.folder.load(); folder >= 0)
            ::unlinkat (folder, slot.name, 0);

    // Once everything is in place there is nothing to undo and nothing to say.
    if (! everythingCommitted.load())
    {
        const char message[] = "velor-render: interrupted; no file was written or replaced\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    }
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

/** Blocks the cleanup signals while in scope, so bookkeeping and renames are never torn. */
struct SignalsDeferred
{
    // Saves the previous mask and the destructor restores it. A signal that arrives in between is
    // delivered only when the mask is restored.
    SignalsDeferred()
    {
        sigset_t set;
        sigemptyset (&set);
        for (int s : cleanupSignals)
            sigaddset (&set, s);
        sigprocmask (SIG_BLOCK, &set, &previous);
    }
    ~SignalsDeferred() { sigprocmask (SIG_SETMASK, &previous, nullptr); }
    sigset_t previous;
};

// "a" gives {".", "a"}, "/a" gives {"/", "a"} and "d/a" gives {"d", "a"}.
std::pair<std::string, std::string> splitPath (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? "/" : path.substr (0, slash), path.substr (slash + 1) };
}

// Takes the owner's bit for the owner; for root only a mode without any write bit, such as 0444;
// for anyone else it reports false.
bool writeProtected (const struct stat& file)
{
    // As the shell's rm does: a file without write permission is the user's way of saying
    // "keep this", even for root, who could otherwise replace anything.
    const uid_t user = ::geteuid();
    if (user == file.st_uid)
        return (file.st_mode & S_IWUSR) == 0;
    if (user == 0)
        return (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return false;
}

bool sameFile (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool sameFile (const struct stat& a, const FileIdentity& b) { return FileIdentity { (uint64_t) a.st_dev, (uint64_t) a.st_ino } == b; }
} // namespace

PendingFile::PendingFile (const std::string& path, const std::string& fileRole, const FileIdentity* protectedFile)
    : name (shown (path)), role (fileRole)
{
    if (protectedFile != nullptr)
    {
        input = *protectedFile;
        haveInput = true;
    }
    if (path.back() == '/')
        fail ("it names a folder");

    std::string resolved = path;
    struct stat link {};
    // lstat sees the link itself; realpath then resolves every link in the chain.
    if (::lstat (path.c_str(), &link) == 0)
    {
        if (S_ISLNK (link.st_mode))
        {
            // Write where the link points, so the link itself stays as the user made it.
            char* real = ::realpath (path.c_str(), nullptr);
            if (real == nullptr)
                fail (errno == ENOENT ? "it is a symbolic link to a missing file" : systemReason (errno));
            resolved = real;
            std::free (real);
        }
        if (::stat (resolved.c_str(), &target) != 0)
            fail (systemReason (errno));
        if (S_ISDIR (target.st_mode))
            fail ("it is a folder");
        if (! S_ISREG (target.st_mode))
            fail ("it is not a regular file");
        // Exit code 2 sets this case apart from the ordinary failures, which use 1.
        if (haveInput && sameFile (target, input))
            throw RenderFailure { role + " " + name + " is the same file as INPUT; VELOR never overwrites its input", 2 };
        if (writeProtected (target))
            fail ("it is write-protected; VELOR does not replace it");
        targetExists = true;
    }
    else if (errno != ENOENT)
        fail (systemReason (errno));

    const auto [folderPart, namePart] = splitPath (resolved);
    if (namePart.empty() || namePart == "." || namePart == "..")
        fail ("it names a folder");
    if (namePart.size() > NAME_MAX)
        fail ("the file name is longer than " + std::to_string (NAME_MAX) + " bytes");
    targetName = namePart;

    // Canonical folder paths let sameTargetAs compare targets that do not exist yet.
    char* realFolder = ::realpath (folderPart.c_str(), nullptr);
    if (realFolder == nullptr)
    {
        const int error = errno;
        if (folderPart == ".")
            fail ("the current folder is gone");
        fail (error == ENOENT ? "the folder " + shown (folderPart) + " does not exist" : systemReason (error));
    }
    folderPath = realFolder;
    std::free (realFolder);

    // Holding the folder open keeps every later create, rename and unlink in this same folder,
    // even if the path is renamed meanwhile.
    folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        fail (systemReason (errno));
}

PendingFile::~PendingFile()
{
    if (fd >= 0)
        ::close (fd);
    // Removes the file with signals blocked, so the handler never sees the slot half cleared.
    if (slot >= 0 && ! committed)
    {
        SignalsDeferred deferred;
        ::unlinkat (folder, temporaryName.c_str(), 0);
        slots[slot].folder.store (-1);
    }
    if (folder >= 0)
        ::close (folder);
}

void PendingFile::fail (const std::string& reason) const { throw RenderFailure { "cannot write " + role + " " + name + ": " + reason, 1 }; }

int PendingFile::create()
{
    std::random_device entropy;
    std::mt19937 random (entropy());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

    SignalsDeferred deferred;
    for (int i = 0; i < maxSlots && slot < 0; ++i)
        if (slots[i].folder.load() < 0)
            slot = i;
    if (slot < 0)
        fail ("too many files at once");

    // A short, hidden name: the target's own name may already be as long as the folder allows.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryName = ".velor-";
        for (int i = 0; i < 8; ++i)
            temporaryName += letters[random() % (sizeof (letters) - 1)];
        temporaryName += ".tmp";

        // The name is copied before the folder is stored, which keeps the slot consistent for the
        // handler.
        std::strncpy (slots[slot].name, temporaryName.c_str(), maxTemporaryName - 1);
        slots[slot].folder.store (folder);
        // O_EXCL never takes over an existing file. On EEXIST the loop tries a fresh name, at most
        // 100 times.
        fd = ::openat (folder, temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            break;
        const int error = errno;
        slots[slot].folder.store (-1);
        if (error != EEXIST)
        {
            // The slot is cleared before throwing, so the destructor does not unlink a name this
            // call never created.
            slot = -1;
            fail (systemReason (error));
        }
    }
    if (fd < 0)
        fail ("no free temporary name");
    // The replacement gets the target's permission bits, so replacing a file keeps its mode.
    if (targetExists)
        ::fchmod (fd, target.st_mode & 0777);
    return fd;
}

int PendingFile::openForReading() const
{
    const int reader = ::openat (folder, temporaryName.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        fail (systemReason (errno));
    return reader;
}

void PendingFile::close()
{
    if (::fsync (fd) != 0)
        fail (systemReason (errno));
    const int closing = fd;
    // Cleared before closing, so the destructor never closes the descriptor a second time, even
    // when close fails.
    fd = -1;
    if (::close (closing) != 0)
        fail (systemReason (errno));
}

bool PendingFile::sameTargetAs (const PendingFile& other) const
{
    // Device and inode comparison catches hard links; otherwise the canonical folder and the name
    // are compared.
    if (targetExists && other.targetExists)
        return sameFile (target, other.target);
    return folderPath == other.folderPath && targetName == other.targetName;
}

void PendingFile::commitAll (const std::vector<PendingFile*>& files)
{
    SignalsDeferred deferred;
    enum class Step
    {
        created,
        exchanged,
        replaced // only where the file system cannot exchange; this one cannot be undone
    };
    struct Done
    {
        PendingFile* file;
        Step step;
    };
    std::vector<Done> done;

    // Walks back from the latest file. An exchange is swapped back, and a new file is renamed back
    // to its temporary name; a replaced file stays as it is.
    const auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
        {
            auto* f = it->file;
            if (it->step == Step::exchanged)
                ::renameat2 (f->folder, f->temporaryName.c_str(), f->folder, f->targetName.c_str(), RENAME_EXCHANGE);
            else if (it->step == Step::created)
                ::renameat (f->folder, f->targetName.c_str(), f->folder, f->temporaryName.c_str());
        }
    };

    for (auto* f : files)
    {
        // The target may have changed since it was checked: look again right before the rename.
        struct stat now {};
        // Flag 0 follows links, as the constructor's stat did, so a link to INPUT is still caught.
        const bool exists = ::fstatat (f->folder, f->targetName.c_str(), &now, 0) == 0;
        if (exists && f->haveInput && sameFile (now, f->input))
        {
            undo();
            throw RenderFailure { f->role + " " + f->name + " is the same file as INPUT; VELOR never overwrites its input", 2 };
        }

        int result;
        Step step = Step::created;
        if (exists)
        {
            // Exchanging keeps the old file under the temporary name until everything is in place.
            step = Step::exchanged;
            result = ::renameat2 (f->folder, f->temporaryName.c_str(), f->folder, f->targetName.c_str(), RENAME_EXCHANGE);
            // EINVAL means the file system cannot exchange, so a plain rename replaces the target
            // instead.
            if (result != 0 && errno == EINVAL)
            {
                step = Step::replaced;
                result = ::renameat (f->folder, f->temporaryName.c_str(), f->folder, f->targetName.c_str());
            }
        }
        else
            result = ::renameat2 (f->folder, f->temporaryName.c_str(), f->folder, f->targetName.c_str(), RENAME_NOREPLACE);

        if (result != 0)
        {
            const int error = errno;
            undo();
            f->fail (systemReason (error));
        }
        done.push_back ({ f, step });
    }

    // Only now is each exchanged old file removed, each slot freed and each folder synced, so the
    // renames last on disk.
    for (const auto& d : done)
    {
        if (d.step == Step::exchanged)
            ::unlinkat (d.file->folder, d.file->temporaryName.c_str(), 0);
        slots[d.file->slot].folder.store (-1);
        d.file->committed = true;
        ::fsync (d.file->folder);
    }
    everythingCommitted.store (true);
}

// The handler's mask blocks all the cleanup signals while it runs, so a second signal does not cut
// the cleanup short. Ignoring SIGXFSZ turns a write past the size limit into an error.
void PendingFile::installSignalCleanup()
{
    struct sigaction action {};
    action.sa_handler = removeTemporaryFilesAndDie;
    sigemptyset (&action.sa_mask);
    for (int s : cleanupSignals)
        sigaddset (&action.sa_mask, s);
    for (int s : cleanupSignals)
        ::sigaction (s, &action, nullptr);
    ::signal (SIGXFSZ, SIG_IGN);
}

#endif
