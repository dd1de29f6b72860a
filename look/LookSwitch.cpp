/*
 * A clickable label bound to a shared look setting: update and paint read setting->dark for the
 * title, the dot and the text alpha, and a completed click toggles the setting. The switch does
 * not watch the setting itself, so update must be called again after it changes.
 */
#include "LookSwitch.h"

#include "PanelDrawing.h"

const char* const LookSwitch::text = "DARK MODE";

LookSwitch::LookSwitch (LookSetting& settingToUse)
    : setting (&settingToUse)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
    update();
}

LookSwitch::~LookSwitch() = default;

void LookSwitch::update()
{
    setTitle (setting->dark ? "Dark mode: on" : "Dark mode: off");
    repaint();
}

void LookSwitch::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const bool dark = setting->dark;

    // Level 1.2 draws the full core plus a halo when dark, while 0.25 leaves only a dim core.
    panel::drawGlowDot (g, { 37.0f, bounds.getHeight() / 2.0f }, 13.0f, dark ? 1.2f : 0.25f);

    const auto colour = isMouseOver (false) ? panel::brightText : panel::paleText.withAlpha (dark ? 0.95f : 0.7f);
    g.setFont (panel::tagFont());
    panel::drawEmbossedText (g, text, { 68.0f, 0.0f, juce::jmax (0.0f, bounds.getWidth() - 68.0f), bounds.getHeight() },
                             colour, juce::Justification::centredLeft, 1.0f);
}

void LookSwitch::mouseUp (const juce::MouseEvent& e)
{
    // The panel follows through its change listener, like every other open window.
    if (panel::isClickRelease (*this, e))
        setting->toggle();
}
