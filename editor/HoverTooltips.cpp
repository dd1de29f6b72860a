#include "HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& ownerToWatch, int delay) : owner (ownerToWatch), delayMs (delay)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    owner.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    start();
}

void HoverTooltips::mouseMove (const juce::MouseEvent&)
{
    // A window that opens under a resting pointer gets no enter until the pointer moves.
    start();
}

void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == window.get())
        return; // the tip itself, which stays inside the owner
    // Moving from one child to another, or onto the owner itself, exits the child while the
    // pointer stays over the window; only leaving the owner's area ends the watch.
    if (! owner.getLocalBounds().contains (e.getEventRelativeTo (&owner).getPosition()))
        window.reset();
}

void HoverTooltips::start()
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&owner, delayMs);
}
