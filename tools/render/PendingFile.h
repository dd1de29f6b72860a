#pragma once

#include "NativeFiles.h"

#if ! defined (_WIN32)
 #include <sys/stat.h>
#endif

#include <string>
#include <vector>

/** A file the renderer is going to write. The path is resolved through every symlink and
    checked up front; the content goes to a temporary file in the target's own folder, which
    only commitAll renames into place, for all files or for none. Until then a temporary file is
    removed when its PendingFile goes, and by the signal handler if the process is interrupted,
    so a failed or interrupted run leaves nothing new behind and replaces nothing. */
class PendingFile
{
public:
    /** Resolves and checks path without creating anything; throws RenderFailure. The target
        must not be the file `protectedFile` (the input). role names the file in messages
        ("OUTPUT", "the plot"). */
    PendingFile (const std::string& path, const std::string& role, const FileIdentity* protectedFile);
    ~PendingFile();
    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    /** Creates the temporary file and returns its descriptor, open for reading and writing. */
    int create();

    /** Opens the temporary file again for reading, to check what was written. */
    int openForReading() const;

    /** Flushes the temporary file to the disk and closes it; throws if the disk refuses. */
    void close();

    /** True when both name the same target, directly, through links or as hard links. */
    bool sameTargetAs (const PendingFile& other) const;

    /** The target as the user wrote it, escaped for messages. */
    const std::string& getShownName() const { return name; }

    /** Renames every file over its target in one step each, undoing the earlier ones if a
        later one fails; signals wait until it is done. Throws RenderFailure on failure. */
    static void commitAll (const std::vector<PendingFile*>& files);

    /** Removes the temporary files of every PendingFile when the process is interrupted
        before it ends: on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (and makes exceeding the
        file-size limit a write error rather than a kill) on Linux; on Ctrl-C, Ctrl-Break and
        the console's closing on Windows. */
    static void installSignalCleanup();

    /** Throws "cannot write <role> <name>: <reason>". */
    [[noreturn]] void fail (const std::string& reason) const;

private:
    std::string name;
    std::string role;
    int fd = -1;
    int slot = -1;
    bool targetExists = false;
    FileIdentity input;
    bool haveInput = false;
    bool committed = false;
#if defined (_WIN32)
    // Full paths; the folder's is compared without regard to letter case, as Windows does.
    std::wstring folderPath;
    std::wstring targetPath;
    std::wstring temporaryPath;
    std::wstring keptPath; // the replaced file, kept until every file is in place
    FileIdentity target;
    unsigned long targetAttributes = 0;
#else
    std::string folderPath;
    std::string targetName;
    std::string temporaryName;
    int folder = -1;
    struct stat target {};
#endif
};
