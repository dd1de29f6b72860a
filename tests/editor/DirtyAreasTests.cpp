// The screen cache's list of areas still to resample: what is kept apart and what is merged.
#include "DirtyAreas.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using R = juce::Rectangle<int>;

// Copies the areas in the order DirtyAreas iterates them, so each case checks the order as well as
// the contents; in "a union that reaches a third" the merged {0, 0, 40, 10} is expected after {60,
// 0, 10, 10}.
std::vector<R> areasOf (const DirtyAreas& dirty)
{
    return { dirty.begin(), dirty.end() };
}
} // namespace

TEST (DirtyAreas, KeepsApartWhatDoesNotMeetAndMergesWhatDoes)
{
    const struct
    {
        const char* what;
        std::vector<R> added, expected;
    } cases[] = {
        { "far apart", { { 0, 0, 10, 10 }, { 50, 80, 10, 10 } }, { { 0, 0, 10, 10 }, { 50, 80, 10, 10 } } },
        { "overlapping", { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } }, { { 0, 0, 15, 15 } } },
        { "touching", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, { { 0, 0, 20, 10 } } },
        { "empty ones ignored", { {}, { 0, 0, 10, 10 }, { 40, 40, 0, 5 } }, { { 0, 0, 10, 10 } } },
        { "a union that reaches a third",
          { { 0, 0, 10, 10 }, { 30, 0, 10, 10 }, { 60, 0, 10, 10 }, { 5, 0, 30, 10 } },
          { { 60, 0, 10, 10 }, { 0, 0, 40, 10 } } },
        // Full: the fifth joins the area it enlarges least (the one beside it), the others stay.
        { "full",
          { { 0, 0, 10, 10 }, { 100, 0, 10, 10 }, { 0, 100, 10, 10 }, { 100, 100, 10, 10 }, { 100, 112, 10, 4 } },
          { { 0, 0, 10, 10 }, { 100, 0, 10, 10 }, { 0, 100, 10, 10 }, { 100, 100, 10, 16 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DirtyAreas dirty;
        for (const auto& area : c.added)
            dirty.add (area);
        EXPECT_EQ (areasOf (dirty), c.expected);

        // Expected bounds are the union of the kept areas, starting from the first one rather than
        // from the empty default rectangle.
        R bounds;
        for (const auto& area : c.expected)
            bounds = bounds.isEmpty() ? area : bounds.getUnion (area);
        EXPECT_EQ (dirty.getBounds(), bounds);
    }

    // A fresh object with one area, cleared: both the list and its bounds must come back empty.
    DirtyAreas dirty;
    dirty.add ({ 0, 0, 10, 10 });
    dirty.clear();
    EXPECT_TRUE (dirty.isEmpty());
    EXPECT_TRUE (dirty.getBounds().isEmpty());
}
