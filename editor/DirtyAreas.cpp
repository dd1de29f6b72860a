#include "DirtyAreas.h"

namespace
{
/** Touching counts: two rectangles side by side cost no more redrawn as their union. */
bool meet (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    return a.getX() <= b.getRight() && b.getX() <= a.getRight() && a.getY() <= b.getBottom() && b.getY() <= a.getBottom();
}

juce::int64 areaOf (juce::Rectangle<int> r) noexcept
{
    return (juce::int64) r.getWidth() * r.getHeight();
}
} // namespace

void DirtyAreas::add (juce::Rectangle<int> area) noexcept
{
    if (area.isEmpty())
        return;

    // A union can reach further areas, so merging goes on until nothing meets what is added.
    for (int i = 0; i < count;)
    {
        if (meet (areas[(size_t) i], area))
        {
            area = area.getUnion (areas[(size_t) i]);
            removeAt (i);
            i = 0;
        }
        else
        {
            ++i;
        }
    }

    if (count < capacity)
    {
        areas[(size_t) count++] = area;
        return;
    }

    // Full: into the slot whose area grows least. The union may now meet another slot.
    int best = 0;
    juce::int64 bestGrowth = std::numeric_limits<juce::int64>::max();
    for (int i = 0; i < count; ++i)
    {
        const auto growth = areaOf (areas[(size_t) i].getUnion (area)) - areaOf (areas[(size_t) i]);
        if (growth < bestGrowth)
        {
            bestGrowth = growth;
            best = i;
        }
    }
    const auto merged = areas[(size_t) best].getUnion (area);
    removeAt (best);
    add (merged);
}

juce::Rectangle<int> DirtyAreas::getBounds() const noexcept
{
    juce::Rectangle<int> bounds;
    for (const auto& area : *this)
        bounds = bounds.isEmpty() ? area : bounds.getUnion (area);
    return bounds;
}

void DirtyAreas::removeAt (int i) noexcept
{
    areas[(size_t) i] = areas[(size_t) (count - 1)];
    --count;
}
