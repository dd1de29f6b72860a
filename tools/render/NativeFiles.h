#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** The few things the renderer asks of the operating system's files, spelt once for Linux and
    once for Windows (NativeFilesPosix.cpp, NativeFilesWindows.cpp). File names are UTF-8 on both;
    descriptors are the C runtime's, always in binary mode. */

/** Which file a descriptor or path reaches, whatever the spelling of its path: device and inode
    on Linux, volume serial number and file index on Windows. */
struct FileIdentity
{
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator== (const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

/** An input file opened for reading. */
struct OpenedInput
{
    int fd = -1;
    FileIdentity identity;
    int64_t size = 0;
};

/** Opens path for reading without waiting on a pipe in the file's place; throws RenderFailure
    "cannot read <name>: <reason>" (no such file, a folder, not a regular file, the system's
    reason). */
OpenedInput openInputFile (const std::string& path, const std::string& shownName);

/** Reads up to n bytes at offset; the descriptor's position is where it was before, so reads and
    seeks through the descriptor go on unaffected. The count read, 0 at the end, -1 with errno set
    on failure. Offsets are 64-bit on both systems. */
int64_t readAt (int fd, int64_t offset, void* destination, size_t n);

/** Moves the descriptor's position to offset; false with errno set on failure. */
bool seekTo (int fd, int64_t offset);

/** Writes all of it; false with errno set when the file takes no more. */
bool writeAll (int fd, const void* data, size_t size);

/** Closes a descriptor this layer or PendingFile opened. */
void closeFile (int fd);

/** Whether standard error goes to a terminal (the progress bar is shown only there). */
bool standardErrorIsTerminal();

/** The command line as UTF-8, whatever the system's code page (Windows hands main its
    arguments in the code page; the wide command line has them as typed). */
std::vector<std::string> commandLineArguments (int argc, char** argv);

/** True for a folder separator of this system ('/' and, on Windows, '\\' too). */
bool isFolderSeparator (char c);

#if defined (_WIN32)
/** A UTF-8 path as Windows' wide characters. */
std::wstring widePath (const std::string& utf8);

/** Windows' wide characters as UTF-8. */
std::string utf8Path (const std::wstring& wide);

/** The C library's error number closest to a Windows error, so messages read as on Linux. */
int errnoFromWindowsError (unsigned long windowsError);

/** The system calls that move finished files into place: ReplaceFileW and MoveFileExW, with their
    signatures. The renderer always calls the system's own through this table; a test puts a
    stand-in in it to make a chosen call fail with a chosen error. */
struct FileMoveCalls
{
    int (__stdcall* replaceFile) (const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                                  unsigned long flags, void* exclude, void* reserved);
    int (__stdcall* moveFile) (const wchar_t* from, const wchar_t* to, unsigned long flags);
};
extern FileMoveCalls fileMoveCalls;
#endif
