/*
 * Windows half of the native file layer. UTF-8 names are converted to wide strings for every call,
 * and Windows errors are mapped to errno values so messages match Linux. System handles are
 * wrapped as C runtime descriptors in binary mode. openInputFile checks the path, opens it with
 * full sharing and refuses anything but a disk file; readAt then emulates pread by saving and
 * restoring the handle's position around a read at an offset. fileMoveCalls points at the system's
 * replace and move calls by default.
 */
#include "NativeFiles.h"

#if defined (_WIN32)

 #include "RenderFailure.h"

 #include <algorithm>
 #include <cerrno>
 #include <fcntl.h>
 #include <io.h>
 #include <windows.h>
 #include <shellapi.h>

std::wstring widePath (const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call only measures the result in wide characters; the second converts into a
    // string of exactly that length. Empty input returns early, because a zero length is an error
    // for these calls.
    const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), nullptr, 0);
    std::wstring wide ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), wide.data(), length);
    return wide;
}

std::string utf8Path (const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte (CP_UTF8, 0, wide.data(), (int) wide.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8 ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide.data(), (int) wide.size(), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

FileMoveCalls fileMoveCalls { ReplaceFileW, MoveFileExW };

// Errors not listed fall back to EIO.
int errnoFromWindowsError (unsigned long windowsError)
{
    switch (windowsError)
    {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
            return EINVAL;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

OpenedInput openInputFile (const std::string& path, const std::string& shownName)
{
    const auto fail = [&] (const std::string& reason) { return RenderFailure { "cannot read " + shownName + ": " + reason, 1 }; };
    const auto wide = widePath (path);

    const DWORD attributes = GetFileAttributesW (wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const int error = errnoFromWindowsError (GetLastError());
        // A pipe's name has no attributes until it is opened; try before calling it missing.
        if (error != ENOENT || path.rfind ("\\\\", 0) != 0)
            throw fail (error == ENOENT ? std::string ("no such file") : systemReason (error));
    }
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw fail ("it is a folder");

    // Others may read and write meanwhile, as on Linux; nothing waits for a pipe's writer.
    HANDLE handle = CreateFileW (wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        const int error = errnoFromWindowsError (GetLastError());
        throw fail (error == ENOENT ? std::string ("no such file") : systemReason (error));
    }
    const auto refuse = [&] (const std::string& reason) {
        CloseHandle (handle);
        return fail (reason);
    };
    // GetFileType tells disk files apart from pipes and character devices, as the S_ISREG test
    // does on Linux.
    if (GetFileType (handle) != FILE_TYPE_DISK)
        throw refuse ("it is not a regular file (a pipe, device or socket); VELOR reads files only");

    BY_HANDLE_FILE_INFORMATION information {};
    if (! GetFileInformationByHandle (handle, &information))
        throw refuse (systemReason (errnoFromWindowsError (GetLastError())));
    // Checked again on the handle, because the attribute test above is skipped for
    // double-backslash paths that had no attributes.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw refuse ("it is a folder");

    OpenedInput opened;
    opened.identity = { information.dwVolumeSerialNumber,
                        ((uint64_t) information.nFileIndexHigh << 32) | information.nFileIndexLow };
    opened.size = (int64_t) (((uint64_t) information.nFileSizeHigh << 32) | information.nFileSizeLow);
    // On success the descriptor owns the handle, so closeFile closes both. On failure the handle
    // is still this function's, and refuse closes it.
    opened.fd = _open_osfhandle ((intptr_t) handle, _O_RDONLY | _O_BINARY);
    if (opened.fd < 0)
        throw refuse (systemReason (EMFILE));
    return opened;
}

int64_t readAt (int fd, int64_t offset, void* destination, size_t n)
{
    const auto handle = (HANDLE) _get_osfhandle (fd);
    // A read at an offset on a handle opened for plain (not overlapped) access leaves the
    // handle's position after the bytes it read: it is put back, as Linux's pread never moves it.
    LARGE_INTEGER here {};
    if (! SetFilePointerEx (handle, {}, &here, FILE_CURRENT))
    {
        errno = errnoFromWindowsError (GetLastError());
        return -1;
    }
    OVERLAPPED position {};
    // The 64-bit offset is split into halves: 5 GiB gives Offset 0x40000000 and OffsetHigh 1.
    position.Offset = (DWORD) ((uint64_t) offset & 0xffffffffu);
    position.OffsetHigh = (DWORD) ((uint64_t) offset >> 32);
    DWORD got = 0;
    // One read asks for at most 1 GiB so the count fits a DWORD; callers loop for the rest.
    const auto wanted = (DWORD) std::min<size_t> (n, 1u << 30);
    const bool read = ReadFile (handle, destination, wanted, &got, &position) != 0;
    // The error is kept before SetFilePointerEx below can change it.
    const auto error = GetLastError();
    SetFilePointerEx (handle, here, nullptr, FILE_BEGIN);
    if (! read)
    {
        // A read at or past the end fails with ERROR_HANDLE_EOF; it is returned as 0, as pread
        // does.
        if (error == ERROR_HANDLE_EOF)
            return 0;
        errno = errnoFromWindowsError (error);
        return -1;
    }
    return (int64_t) got;
}

bool seekTo (int fd, int64_t offset) { return _lseeki64 (fd, offset, SEEK_SET) == offset; }

bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // _write takes an unsigned int count, so the data goes out in chunks of at most 1 GiB.
        const auto chunk = (unsigned int) std::min<size_t> (size, 1u << 30);
        const int n = _write (fd, bytes, chunk);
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

void closeFile (int fd) { _close (fd); }

bool standardErrorIsTerminal() { return _isatty (2) != 0; }

std::vector<std::string> commandLineArguments (int, char**)
{
    int count = 0;
    // argc and argv are ignored in favour of the wide command line. LocalFree releases the array
    // that CommandLineToArgvW allocated.
    wchar_t** wide = CommandLineToArgvW (GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back (utf8Path (wide[i]));
    LocalFree (wide);
    return arguments;
}

// Windows accepts both slashes as separators.
bool isFolderSeparator (char c) { return c == '/' || c == '\\'; }

#endif
