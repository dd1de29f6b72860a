#pragma once

#include <string>

/** How the renderer names the files it writes: the rules the single-file run and a batch share. */

/** Where the name starts after the folders and, on Windows, a drive letter ("C:take.wav"). */
size_t nameStartOf (const std::string& path);

/** INPUT's folder and name with the extension replaced by "-velor.wav". */
std::string defaultOutputFor (const std::string& input);

/** name inside folder, written as the user would: "." adds nothing, a separator is added only
    where the folder does not end in one. */
std::string inFolder (const std::string& folder, const std::string& name);

/** The last part of a path, after any separators at its end are set aside ("takes/" gives "takes"). */
std::string lastNameOf (const std::string& path);
