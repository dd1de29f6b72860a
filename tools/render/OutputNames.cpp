/*
 * Builds output file names from path strings alone, without touching the file system. nameStartOf
 * finds where the last name begins. The other three functions use it to replace an extension, join
 * a folder and a name, and take a path's last part.
 */
#include "OutputNames.h"

#include "NativeFiles.h"

namespace
{
#if defined (_WIN32)
constexpr bool pathsHaveDriveLetters = true;
#else
constexpr bool pathsHaveDriveLetters = false;
#endif
} // namespace

// Returns the index after the last separator. For example, "takes/a.wav" gives 6, and on Windows
// "C:take.wav" gives 2.
size_t nameStartOf (const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (isFolderSeparator (path[i]) || (pathsHaveDriveLetters && i == 1 && path[i] == ':'))
            start = i + 1;
    return start;
}

std::string defaultOutputFor (const std::string& input)
{
    const auto nameStart = nameStartOf (input);
    const auto dot = input.find_last_of ('.');
    // A dot in a folder or at the name's start is not an extension. "dir.v2/take" gives
    // "dir.v2/take-velor.wav", and ".wav" gives ".wav-velor.wav".
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return input.substr (0, hasExtension ? dot : input.size()) + "-velor.wav";
}

std::string inFolder (const std::string& folder, const std::string& name)
{
    if (folder == ".")
        return name;
    // "C:\" and "/" end in a separator already; a drive's current folder "C:" takes the name directly.
    const bool joined = ! folder.empty() && (isFolderSeparator (folder.back()) || nameStartOf (folder) == folder.size());
    return joined ? folder + name : folder + "/" + name;
}

std::string lastNameOf (const std::string& path)
{
    auto end = path.size();
    // Keeps at least one character, so a lone "/" is not trimmed to an empty path; "takes//"
    // becomes "takes".
    while (end > 1 && isFolderSeparator (path[end - 1]))
        --end;
    const auto trimmed = path.substr (0, end);
    return trimmed.substr (nameStartOf (trimmed));
}
