#pragma once

#include <string>
#include <vector>

/** A batch's progress on the terminal: a few lines on standard error, redrawn in place with the
    terminal's cursor controls, so nothing scrolls however long the batch runs. Each line is cut
    to the terminal's width, and line wrapping is off while it draws: a line never takes two rows,
    which would throw out the count of rows to go back up. */
class BatchDisplay
{
public:
    /** Draws nothing unless `wanted` and the terminal follows cursor controls. */
    explicit BatchDisplay (bool wanted);
    ~BatchDisplay();
    BatchDisplay (const BatchDisplay&) = delete;
    BatchDisplay& operator= (const BatchDisplay&) = delete;

    bool isShown() const { return shown; }

    /** Replaces what is shown with these lines (they hold no control characters). */
    void draw (const std::vector<std::string>& lines);

    /** Removes the display: what is written next starts where its first line was. */
    void clear();

private:
    const bool shown;
    int rowsShown = 0;
    std::string lastFrame;
};
