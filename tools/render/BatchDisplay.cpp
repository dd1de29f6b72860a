#include "BatchDisplay.h"

#include "BatchSystem.h"

#include <cstdio>

namespace
{
// Used when the terminal does not say how wide it is.
constexpr int fallbackColumns = 80;

/** The line cut to at most `columns` characters (UTF-8 sequences counted as one). */
std::string cut (const std::string& line, int columns)
{
    int count = 0;
    for (size_t i = 0; i < line.size(); ++i)
    {
        // Every byte but a continuation byte starts a character.
        if (((unsigned char) line[i] & 0xc0) != 0x80 && ++count > columns)
            return line.substr (0, i);
    }
    return line;
}

/** Back to the start of the first of `rows` rows, the cursor being on the last. */
std::string upTo (int rows) { return "\r" + (rows > 1 ? "\x1b[" + std::to_string (rows - 1) + "A" : std::string()); }

void write (const std::string& text)
{
    std::fwrite (text.data(), 1, text.size(), stderr);
    std::fflush (stderr);
}
} // namespace

BatchDisplay::BatchDisplay (bool wanted) : shown (wanted && terminalFollowsCursorControls()) {}

BatchDisplay::~BatchDisplay() { clear(); }

void BatchDisplay::draw (const std::vector<std::string>& lines)
{
    if (! shown || lines.empty())
        return;
    const int columns = terminalColumns() > 1 ? terminalColumns() : fallbackColumns;
    // Wrapping off, and each line cleared before it is written; the last column is left free.
    std::string frame = "\x1b[?7l";
    for (size_t i = 0; i < lines.size(); ++i)
        frame += "\x1b[2K" + cut (lines[i], columns - 1) + (i + 1 < lines.size() ? "\n" : "");
    // Rows left over from a taller frame go too.
    frame += "\x1b[J\x1b[?7h";
    if (frame == lastFrame)
        return;
    write ((rowsShown > 0 ? upTo (rowsShown) : std::string ("\r")) + frame);
    lastFrame = frame;
    rowsShown = (int) lines.size();
}

void BatchDisplay::clear()
{
    if (rowsShown == 0)
        return;
    write (upTo (rowsShown) + "\x1b[J");
    rowsShown = 0;
    lastFrame.clear();
}
