#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/**
    The parts of a picture still to be redrawn, as a few rectangles kept apart.

    Changes far from each other (the retune bar at the top of the window, the presets at its
    bottom) each cost only their own pixels, where one bounding rectangle would take in nearly
    everything between them. A rectangle that overlaps or touches another is merged with it; when
    all slots are taken, a new one joins the rectangle it enlarges least. No allocation.
*/
class DirtyAreas
{
public:
    static constexpr int capacity = 4;

    /** Adds an area (an empty one changes nothing). */
    void add (juce::Rectangle<int> area) noexcept;

    /** Forgets every area. */
    void clear() noexcept { count = 0; }

    bool isEmpty() const noexcept { return count == 0; }

    /** The smallest rectangle holding every area (empty when there are none). */
    juce::Rectangle<int> getBounds() const noexcept;

    const juce::Rectangle<int>* begin() const noexcept { return areas.data(); }
    const juce::Rectangle<int>* end() const noexcept { return areas.data() + count; }

private:
    /** Removes slot i, moving the last area into it. */
    void removeAt (int i) noexcept;

    std::array<juce::Rectangle<int>, capacity> areas;
    int count = 0;
};
