#include "ManualLink.h"

#include "OpenInBrowser.h"
#include "PanelDrawing.h"
#include "UserManual.h"

const char* const ManualLink::text = "USER MANUAL";

ManualLink::ManualLink()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

void ManualLink::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // With no dot in front, the text starts at 24 units.
    const auto colour = isMouseOver (false) ? panel::brightText : panel::paleText.withAlpha (0.7f);

    g.setFont (panel::tagFont());
    panel::drawEmbossedText (g, text, { 24.0f, 0.0f, juce::jmax (0.0f, bounds.getWidth() - 24.0f), bounds.getHeight() },
                             colour, juce::Justification::centredLeft, 1.0f);
}

void ManualLink::mouseUp (const juce::MouseEvent& e)
{
    if (panel::isClickRelease (*this, e))
        openInBrowser (userManualAddress());
}
