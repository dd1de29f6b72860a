#include "PendingFile.h"

#if defined (_WIN32)

 #include "RenderFailure.h"

 #include <cerrno>
 #include <fcntl.h>
 #include <io.h>
 #include <iterator>
 #include <random>
 #include <windows.h>

namespace
{
// What the console handler (which Windows runs on a thread of its own) may touch: fixed storage
// under one lock, which commitAll also holds, so the handler waits until the renames are done.
constexpr int maxSlots = 8;
constexpr size_t maxTemporaryPath = 1024;
struct Slot
{
    bool used = false;
    wchar_t path[maxTemporaryPath] {};
};
Slot slots[maxSlots];
bool everythingCommitted = false;
SRWLOCK slotsLock = SRWLOCK_INIT;

struct SlotsLocked
{
    SlotsLocked() { AcquireSRWLockExclusive (&slotsLock); }
    ~SlotsLocked() { ReleaseSRWLockExclusive (&slotsLock); }
};

BOOL WINAPI removeTemporaryFilesAndEnd (DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT
        && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;

    AcquireSRWLockExclusive (&slotsLock);
    // The temporary files are open with delete sharing: they go when the process closes them.
    for (auto& slot : slots)
        if (slot.used)
            DeleteFileW (slot.path);
    if (! everythingCommitted)
    {
        const char message[] = "velor-render: interrupted; no file was written or replaced\n";
        DWORD written = 0;
        WriteFile (GetStdHandle (STD_ERROR_HANDLE), message, sizeof (message) - 1, &written, nullptr);
    }
    // Ends the process now, the lock still held, so nothing is renamed after the cleanup.
    ExitProcess (event == CTRL_C_EVENT ? 130 : 1);
}

std::string systemReasonOf (DWORD windowsError) { return systemReason (errnoFromWindowsError (windowsError)); }

/** The full path, with "." and ".." gone and every '/' a '\\'. */
std::wstring fullPath (const std::wstring& path)
{
    const DWORD length = GetFullPathNameW (path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full (length, L'\0');
    const DWORD written = GetFullPathNameW (path.c_str(), length, full.data(), nullptr);
    full.resize (written);
    return full;
}

/** The path of an open file as the file system spells it, links followed. */
std::wstring finalPathOf (HANDLE handle, const std::wstring& fallback)
{
    const DWORD length = GetFinalPathNameByHandleW (handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length == 0)
        return fallback;
    std::wstring path (length, L'\0');
    path.resize (GetFinalPathNameByHandleW (handle, path.data(), length, FILE_NAME_NORMALIZED));
    if (path.rfind (L"\\\\?\\UNC\\", 0) == 0)
        return L"\\" + path.substr (7);
    if (path.rfind (L"\\\\?\\", 0) == 0)
        return path.substr (4);
    return path;
}

bool sameText (const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal (a.c_str(), (int) a.size(), b.c_str(), (int) b.size(), TRUE) == CSTR_EQUAL;
}

/** What is at path now: its identity, or false if nothing is there. */
bool identityAt (const std::wstring& path, FileIdentity& identity)
{
    HANDLE handle = CreateFileW (path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle (handle, &information) != 0;
    CloseHandle (handle);
    if (known)
        identity = { information.dwVolumeSerialNumber, ((uint64_t) information.nFileIndexHigh << 32) | information.nFileIndexLow };
    return known;
}

std::wstring randomName (std::mt19937& random, const wchar_t* ending)
{
    const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring name = L".velor-";
    for (int i = 0; i < 8; ++i)
        name += letters[random() % (sizeof (letters) / sizeof (letters[0]) - 1)];
    return name + ending;
}

bool writeProtected (const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW (path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

/** Whether a failed move may succeed when tried again shortly: another program (a virus scanner,
    an indexer, a backup tool) has the file open. Windows also denies access to a file that such a
    program holds while it is being deleted; a write-protected destination, though, stays so. */
bool mayClearSoon (DWORD error, const std::wstring& destination)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return true;
    return error == ERROR_ACCESS_DENIED && ! writeProtected (destination);
}

/** Calls move (a system call returning nonzero on success) until it succeeds, fails for a lasting
    reason or the waits run out: about a second in all, which a scanner looking at a file just
    written needs. ERROR_SUCCESS or the last error. */
template <typename Move>
DWORD retriedWhileHeld (const std::wstring& destination, Move&& move)
{
    constexpr DWORD waitsMs[] = { 50, 100, 150, 300, 400 };
    for (size_t attempt = 0;; ++attempt)
    {
        if (move())
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if (attempt == std::size (waitsMs) || ! mayClearSoon (error, destination))
            return error;
        Sleep (waitsMs[attempt]);
    }
}

/** Why a file could not be moved into place, in the words of the renderer's other messages. */
std::string moveReason (DWORD error, const std::wstring& target)
{
    switch (error)
    {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "another program is using it";
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return "the existing file could not be moved aside";
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            return "the new file could not be moved into place";
        case ERROR_ACCESS_DENIED:
            // Made write-protected since it was checked: refused as it would have been then.
            if (writeProtected (target))
                return "it is write-protected; VELOR does not replace it";
            return systemReasonOf (error);
        default:
            return systemReasonOf (error);
    }
}

std::string shownPath (const std::wstring& path) { return shown (utf8Path (path)); }

/** After a failed replace of the file `original` at targetPath, puts it back under its name when
    the replace left it under the backup name (ReplaceFileW moves it there before it moves the new
    file in, and can fail between the two), and says where it is. The state on disk decides, not
    the error code: whatever the system did, the user's file is never left unmentioned. */
std::string restoreAfterFailedReplace (const std::wstring& targetPath, const std::wstring& backupPath, const FileIdentity& original)
{
    FileIdentity atTarget;
    const bool targetThere = identityAt (targetPath, atTarget);
    const bool backupThere = GetFileAttributesW (backupPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (targetThere && atTarget == original)
    {
        // Nothing moved; a backup the replace may have made before failing is a spare copy.
        if (backupThere)
            retriedWhileHeld (backupPath, [&] { return DeleteFileW (backupPath.c_str()); });
        return "; the existing file was kept unchanged";
    }
    if (! backupThere)
        return "; the existing file is no longer under its name";
    if (targetThere)
        return "; the existing file is now " + shownPath (backupPath);

    // Without replacing anything: a file that appeared under the name meanwhile is not ours.
    const DWORD error = retriedWhileHeld (targetPath, [&] {
        return fileMoveCalls.moveFile (backupPath.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH);
    });
    if (error == ERROR_SUCCESS)
        return "; the existing file was kept unchanged";
    return "; the existing file could not be put back (" + systemReasonOf (error) + ") and is now " + shownPath (backupPath);
}
} // namespace

PendingFile::PendingFile (const std::string& path, const std::string& fileRole, const FileIdentity* protectedFile)
    : name (shown (path)), role (fileRole)
{
    if (protectedFile != nullptr)
    {
        input = *protectedFile;
        haveInput = true;
    }
    if (path.empty() || isFolderSeparator (path.back()))
        fail ("it names a folder");

    std::wstring resolved = fullPath (widePath (path));
    const DWORD attributes = GetFileAttributesW (resolved.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            fail ("it is a folder");
        // Opening follows links, so a link is written through and itself stays as the user made it.
        HANDLE handle = CreateFileW (resolved.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const DWORD error = GetLastError();
            fail (error == ERROR_FILE_NOT_FOUND ? "it is a symbolic link to a missing file" : systemReasonOf (error));
        }
        BY_HANDLE_FILE_INFORMATION information {};
        const bool disk = GetFileType (handle) == FILE_TYPE_DISK;
        const bool known = disk && GetFileInformationByHandle (handle, &information);
        const DWORD error = GetLastError();
        resolved = finalPathOf (handle, resolved);
        CloseHandle (handle);
        if (! disk)
            fail ("it is not a regular file");
        if (! known)
            fail (systemReasonOf (error));
        target = { information.dwVolumeSerialNumber, ((uint64_t) information.nFileIndexHigh << 32) | information.nFileIndexLow };
        targetAttributes = information.dwFileAttributes;
        if (haveInput && target == input)
            throw RenderFailure { role + " " + name + " is the same file as INPUT; VELOR never overwrites its input", 2 };
        if ((targetAttributes & FILE_ATTRIBUTE_READONLY) != 0)
            fail ("it is write-protected; VELOR does not replace it");
        targetExists = true;
    }
    else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        fail (systemReasonOf (error));

    const auto separator = resolved.find_last_of (L"\\/");
    const auto namePart = separator == std::wstring::npos ? resolved : resolved.substr (separator + 1);
    const auto folderPart = separator == std::wstring::npos ? std::wstring (L".") : resolved.substr (0, separator + 1);
    if (namePart.empty() || namePart == L"." || namePart == L"..")
        fail ("it names a folder");
    if (namePart.size() > 255)
        fail ("the file name is longer than 255 characters");

    const DWORD folderAttributes = GetFileAttributesW (folderPart.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        const DWORD error = GetLastError();
        if (folderAttributes != INVALID_FILE_ATTRIBUTES || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        {
            // Named as the user wrote it.
            size_t end = path.size();
            while (end > 0 && ! isFolderSeparator (path[end - 1]))
                --end;
            const auto written = end == 0 ? std::string (".") : path.substr (0, end > 1 ? end - 1 : end);
            fail ("the folder " + shown (written) + " does not exist");
        }
        fail (systemReasonOf (error));
    }
    folderPath = folderPart;
    targetPath = folderPart + namePart;
}

PendingFile::~PendingFile()
{
    if (fd >= 0)
        _close (fd);
    if (slot >= 0 && ! committed)
    {
        SlotsLocked locked;
        DeleteFileW (temporaryPath.c_str());
        slots[slot].used = false;
    }
}

void PendingFile::fail (const std::string& reason) const { throw RenderFailure { "cannot write " + role + " " + name + ": " + reason, 1 }; }

int PendingFile::create()
{
    std::random_device entropy;
    std::mt19937 random (entropy());

    SlotsLocked locked;
    for (int i = 0; i < maxSlots && slot < 0; ++i)
        if (! slots[i].used)
            slot = i;
    if (slot < 0)
        fail ("too many files at once");

    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporaryPath = folderPath + randomName (random, L".tmp");
        if (temporaryPath.size() >= maxTemporaryPath)
        {
            slot = -1;
            fail ("the folder's path is too long");
        }
        // Delete sharing lets the console handler remove the file while it is still open.
        handle = CreateFileW (temporaryPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
        {
            const DWORD error = GetLastError();
            slot = -1;
            fail (systemReasonOf (error));
        }
    }
    if (handle == INVALID_HANDLE_VALUE)
    {
        slot = -1;
        fail ("no free temporary name");
    }
    slots[slot].used = true;
    temporaryPath.copy (slots[slot].path, temporaryPath.size());
    slots[slot].path[temporaryPath.size()] = 0;

    fd = _open_osfhandle ((intptr_t) handle, _O_RDWR | _O_BINARY);
    if (fd < 0)
    {
        CloseHandle (handle);
        fail (systemReason (EMFILE));
    }
    return fd;
}

int PendingFile::openForReading() const
{
    HANDLE handle = CreateFileW (temporaryPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail (systemReasonOf (GetLastError()));
    const int reader = _open_osfhandle ((intptr_t) handle, _O_RDONLY | _O_BINARY);
    if (reader < 0)
    {
        CloseHandle (handle);
        fail (systemReason (EMFILE));
    }
    return reader;
}

void PendingFile::close()
{
    if (_commit (fd) != 0)
        fail (systemReason (errno));
    const int closing = fd;
    fd = -1;
    if (_close (closing) != 0)
        fail (systemReason (errno));
}

bool PendingFile::sameTargetAs (const PendingFile& other) const
{
    if (targetExists && other.targetExists)
        return target == other.target;
    return sameText (targetPath, other.targetPath);
}

void PendingFile::commitAll (const std::vector<PendingFile*>& files)
{
    // Held through the retries too (a second at most): an interruption waits until all is settled.
    SlotsLocked locked;
    enum class Step
    {
        created,
        replaced // the old file waits under keptPath until every file is in place
    };
    struct Done
    {
        PendingFile* file;
        Step step;
    };
    std::vector<Done> done;

    // Puts the earlier files back, the latest first; returns what could not be put back.
    const auto undo = [&] {
        std::string problems;
        for (auto it = done.rbegin(); it != done.rend(); ++it)
        {
            auto* f = it->file;
            if (it->step == Step::replaced)
            {
                const DWORD error = retriedWhileHeld (f->targetPath, [&] {
                    return fileMoveCalls.moveFile (f->keptPath.c_str(), f->targetPath.c_str(),
                                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                });
                if (error != ERROR_SUCCESS)
                    problems += "; " + f->role + " " + f->name + " could not be put back (" + systemReasonOf (error)
                                + "): it holds the new file, the existing one is now " + shownPath (f->keptPath);
            }
            else
            {
                const DWORD error = retriedWhileHeld (f->temporaryPath, [&] {
                    return fileMoveCalls.moveFile (f->targetPath.c_str(), f->temporaryPath.c_str(), 0);
                });
                if (error != ERROR_SUCCESS)
                    problems += "; the new " + f->role + " " + f->name + " could not be removed (" + systemReasonOf (error) + ")";
            }
        }
        return problems;
    };

    std::random_device entropy;
    std::mt19937 random (entropy());
    for (auto* f : files)
    {
        // The target may have changed since it was checked: look again right before the rename.
        FileIdentity now;
        const bool exists = identityAt (f->targetPath, now);
        if (exists && f->haveInput && now == f->input)
        {
            const auto problems = undo();
            throw RenderFailure { f->role + " " + f->name + " is the same file as INPUT; VELOR never overwrites its input" + problems, 2 };
        }

        DWORD error;
        Step step = Step::created;
        if (exists)
        {
            step = Step::replaced;
            // A name nothing has, so the backup the replace makes overwrites nothing.
            do
                f->keptPath = f->folderPath + randomName (random, L".old");
            while (GetFileAttributesW (f->keptPath.c_str()) != INVALID_FILE_ATTRIBUTES);
            error = retriedWhileHeld (f->targetPath, [&] {
                return fileMoveCalls.replaceFile (f->targetPath.c_str(), f->temporaryPath.c_str(), f->keptPath.c_str(),
                                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
            });
        }
        else
            error = retriedWhileHeld (f->targetPath, [&] {
                return fileMoveCalls.moveFile (f->temporaryPath.c_str(), f->targetPath.c_str(), MOVEFILE_WRITE_THROUGH);
            });

        if (error != ERROR_SUCCESS)
        {
            auto reason = moveReason (error, f->targetPath);
            if (exists)
                reason += restoreAfterFailedReplace (f->targetPath, f->keptPath, now);
            f->fail (reason + undo());
        }
        done.push_back ({ f, step });
    }

    for (const auto& d : done)
    {
        if (d.step == Step::replaced)
            retriedWhileHeld (d.file->keptPath, [&] { return DeleteFileW (d.file->keptPath.c_str()); });
        slots[d.file->slot].used = false;
        d.file->committed = true;
    }
    everythingCommitted = true;
}

void PendingFile::installSignalCleanup() { SetConsoleCtrlHandler (removeTemporaryFilesAndEnd, TRUE); }

#endif
