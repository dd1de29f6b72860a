/*
 * Windows side of the same tasks. start builds one quoted command line and creates the child in
 * its own process group, with its output and errors on anonymous pipes and its input on NUL. read
 * drains a pipe under the shared wake lock, and wait joins both readers, then closes the pipes and
 * the process handle once, caching the exit code. A console control handler records Ctrl-C and
 * Ctrl-Break in one flag, and interrupt forwards Ctrl-Break to a child's group. Paths enter the
 * system as wide characters through widePath and come back through utf8Path.
 */
#include "BatchSystem.h"

#if defined (_WIN32)

 #include "RenderFailure.h"

 #include <atomic>
 #include <windows.h>

namespace
{
// Set to 1 once Ctrl-C or Ctrl-Break arrives; unlike on Linux, it never holds a signal number.
std::atomic<int> interruptEvent { 0 };

BOOL WINAPI noteInterrupt (DWORD event)
{
    // Ctrl-C and Ctrl-Break only: closing the console ends the children as it ends this program.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // Returning TRUE marks the event handled, so the default handler does not end this program;
    // returning FALSE passes other events on.
    interruptEvent.store (1);
    return TRUE;
}


// The Windows error is mapped to an errno value so the message reads like the Linux one.
std::string startFailure (DWORD error) { return "cannot start a render: " + systemReason (errnoFromWindowsError (error)); }

/** One argument as CommandLineToArgvW reads it back: quoted when it holds a space, a tab or a
    quote (or is empty), with the backslashes before a quote, or before the closing quote, doubled. */
std::wstring quotedArgument (const std::wstring& argument)
{
    // An empty argument is quoted too, since otherwise it would vanish from the command line.
    if (! argument.empty() && argument.find_first_of (L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument)
    {
        // Backslashes are counted and held back until the next character shows whether they come
        // before a quote.
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // Before a quote, the held backslashes are doubled and one more escapes the quote, so x"y
        // becomes "x\"y". Elsewhere they are copied unchanged.
        quoted.append (c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append (backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Leaves -1 behind, so a second call on the same field does nothing.
void closeHandle (intptr_t& handle)
{
    if (handle != -1)
        CloseHandle ((HANDLE) handle);
    handle = -1;
}
} // namespace

void ChildProcess::start (const std::vector<std::string>& arguments)
{
    // arguments[0] also leads the command line, so the child receives its own path as its first
    // argument.
    std::wstring commandLine;
    for (const auto& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quotedArgument (widePath (argument));

    // The ends the child writes to are inheritable only while it is created, and this program's
    // copies are closed right after: the next child inherits nothing of this one's.
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    // With no security attributes, both pipes start out non-inheritable; only the write ends are
    // made inheritable below.
    if (! CreatePipe (&outRead, &outWrite, nullptr, 0))
        throw RenderFailure { startFailure (GetLastError()), 1 };
    if (! CreatePipe (&errRead, &errWrite, nullptr, 0))
    {
        const auto error = GetLastError();
        CloseHandle (outRead);
        CloseHandle (outWrite);
        throw RenderFailure { startFailure (error), 1 };
    }
    SetHandleInformation (outWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation (errWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // NUL is opened inheritable so it can become the child's standard input. If the open fails,
    // hStdInput receives INVALID_HANDLE_VALUE.
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE nothing = CreateFileW (L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    // STARTF_USESTDHANDLES makes the child take the three handles below instead of the console's.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION created {};
    // A process group of its own: Ctrl-C in the console reaches only this program, which passes
    // it on as Ctrl-Break (interrupt) once it has stopped starting new children.
    const auto program = widePath (arguments[0]);
    // With bInheritHandles TRUE, every inheritable handle passes to the child, hence the short
    // window for the write ends. CreateProcessW may modify the command line in place, so a
    // writable buffer is passed.
    const bool started = CreateProcessW (program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                         nullptr, nullptr, &startup, &created)
                         != 0;
    // Read at once, before the closes below can replace it.
    const auto error = GetLastError();
    // This program's write ends must close, or the readers never reach end of file.
    CloseHandle (outWrite);
    CloseHandle (errWrite);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle (nothing);
    if (! started)
    {
        CloseHandle (outRead);
        CloseHandle (errRead);
        throw RenderFailure { startFailure (error), 1 };
    }
    // Only the process handle is kept, until wait closes it.
    CloseHandle (created.hThread);
    process = (intptr_t) created.hProcess;
    processId = created.dwProcessId;
    output.handle = (intptr_t) outRead;
    errors.handle = (intptr_t) errRead;
}

void ChildProcess::read (Stream& stream)
{
    char buffer[4096];
    for (;;)
    {
        DWORD n = 0;
        // A failed read and a zero-byte read both end the loop; a broken pipe is how the end of
        // the child's output shows.
        const bool got = ReadFile ((HANDLE) stream.handle, buffer, sizeof (buffer), &n, nullptr) != 0 && n > 0;
        const std::lock_guard<std::mutex> locked (wake.lock);
        if (got)
            stream.text.append (buffer, n);
        else
            stream.closed = true;
        ++wake.events;
        wake.condition.notify_all();
        if (! got)
            return;
    }
}

ChildEnding ChildProcess::wait()
{
    if (ending)
        return *ending;
    output.reader.join();
    errors.reader.join();
    closeHandle (output.handle);
    closeHandle (errors.handle);

    // Waited on only after the readers finish, so all output is collected first.
    WaitForSingleObject ((HANDLE) process, INFINITE);
    DWORD code = 1;
    // code starts at 1, so if the query fails the child counts as failed. Windows reports no
    // signal, so the signal field is always 0.
    GetExitCodeProcess ((HANDLE) process, &code);
    closeHandle (process);
    ending = ChildEnding { (int) code, 0 };
    return *ending;
}

// CTRL_BREAK_EVENT goes to the group whose id is the child's process id, the group
// CREATE_NEW_PROCESS_GROUP made it lead; Ctrl-C cannot be sent to such a group.
void ChildProcess::interrupt()
{
    // The open process handle keeps the id from naming another process until wait().
    if (! ending)
        GenerateConsoleCtrlEvent (CTRL_BREAK_EVENT, (DWORD) processId);
}

std::string ownProgramPath()
{
    // GetModuleFileNameW truncates a name that does not fit and returns the buffer's size. A
    // result equal to the size therefore doubles the buffer and retries: 260, 520, 1040
    // characters, and so on.
    std::wstring path (MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n = GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size());
        if (n == 0)
            throw RenderFailure { startFailure (GetLastError()), 1 };
        if (n < path.size())
        {
            path.resize (n);
            return utf8Path (path);
        }
        path.resize (path.size() * 2);
    }
}

// Adds noteInterrupt to the console's handler list.
void catchInterrupts() { SetConsoleCtrlHandler (noteInterrupt, TRUE); }

int interruptReceived() { return interruptEvent.load(); }

// The exit code 130 matches what the Linux side gives for SIGINT; the argument is ignored.
void endAsInterrupted (int) { ExitProcess (130); }

// The volume serial number and the 64-bit file index identify the file across spellings, as device
// and inode do on Linux.
std::optional<FoundFile> findFile (const std::string& path)
{
    // No access asked for, and backup semantics, so folders and files held open by others open too.
    const HANDLE file = CreateFileW (widePath (path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle (file, &information) != 0;
    CloseHandle (file);
    if (! known)
        return std::nullopt;
    return FoundFile { { information.dwVolumeSerialNumber, (uint64_t) information.nFileIndexHigh << 32 | information.nFileIndexLow },
                       (int64_t) ((uint64_t) information.nFileSizeHigh << 32 | information.nFileSizeLow) };
}

// Checks only existence and the folder attribute; no write-access test is made here.
std::string folderProblem (const std::string& path)
{
    const DWORD attributes = GetFileAttributesW (widePath (path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const auto error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return "it does not exist";
        return systemReason (errnoFromWindowsError (error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return "it is not a folder";
    return {};
}

// Names are upper-cased, so names that differ only in case map to one key.
std::string folderEntryKey (const std::string& name)
{
    auto wide = widePath (name);
    if (! wide.empty())
        CharUpperBuffW (wide.data(), (DWORD) wide.size());
    return utf8Path (wide);
}

// The width of the visible window rather than of the buffer, from the console on standard error; 0
// when that is no console.
int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO information {};
    if (! GetConsoleScreenBufferInfo (GetStdHandle (STD_ERROR_HANDLE), &information))
        return 0;
    return information.srWindow.Right - information.srWindow.Left + 1;
}

// Turns on virtual terminal processing so escape sequences move the cursor. Returns false when
// standard error is no console or the mode cannot be set.
bool terminalFollowsCursorControls()
{
    const HANDLE console = GetStdHandle (STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (! GetConsoleMode (console, &mode))
        return false;
    return SetConsoleMode (console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

#endif
