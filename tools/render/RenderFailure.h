#pragma once

#include <string>

/** Why velor-render stops: one line for the user and the exit status (1 for a file that
    cannot be read or written, 2 for a command line that cannot be followed). */
struct RenderFailure
{
    std::string message;
    int exitCode = 1;
};

/** Outside text as it may be shown on one line: valid UTF-8 passes through, every other byte
    and every control character is written as \xNN, a backslash as two. */
std::string escaped (const std::string& bytes);

/** A file name or a value as the user gave it, escaped and in single quotes. The name itself is
    never changed, only how it is shown. */
std::string shown (const std::string& bytes);

/** The reason of the last failed system call, e.g. "permission denied". */
std::string systemReason (int errorNumber);
