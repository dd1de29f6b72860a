/*
 * Turns an update status into the tag's text, dot, cursor and click action. The tag mirrors only
 * the copy given to setStatus and calls the checker solely to retry a failed check.
 */
#include "VersionTag.h"

#include "OpenInBrowser.h"
#include "PanelDrawing.h"
#include "VersionNumbers.h"

namespace
{
using State = UpdateChecker::State;

const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");   // space, middle dot, space

juce::String upperVersion (const juce::String& version)
{
    return formatVersion (version).toUpperCase();
}
} // namespace

bool offersDownload (const UpdateStatus& status)
{
    // The address scheme is checked here as well, whatever produced the status.
    return status.state == State::updateAvailable && status.downloadUrl.startsWithIgnoreCase ("https://");
}

juce::String updateAvailableText (const juce::String& latestVersion)
{
    // formatVersion's result is upper-cased, so the version reads in capitals like the rest of the
    // tag.
    return "UPDATE AVAILABLE" + separator + upperVersion (latestVersion) + separator + "DOWNLOAD";
}

VersionTag::VersionTag (UpdateChecker& checkerToUse)
    : checker (checkerToUse)
{
    // An empty status is idle, so the tag first reads just the running version.
    setStatus ({});
}

VersionTag::~VersionTag() = default;

void VersionTag::setStatus (const UpdateStatus& newStatus)
{
    status = newStatus;
    // The cursor follows isClickable, so it changes only in the states that mouseUp acts on.
    setMouseCursor (isClickable() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTitle (getDisplayText());
    repaint();
}

juce::String VersionTag::getDisplayText() const
{
    const auto current = upperVersion (JucePlugin_VersionString);

    switch (status.state)
    {
        case State::checking: return juce::String::fromUTF8 ("CHECKING FOR UPDATES\xe2\x80\xa6");
        case State::upToDate: return "UP TO DATE" + separator + current;
        case State::updateAvailable: return updateAvailableText (status.latestVersion);
        case State::checkFailed: return "COULDN'T CHECK FOR UPDATES" + separator + current;
        case State::idle: break;
    }

    return current;
}

bool VersionTag::showsDot() const
{
    return status.state == State::upToDate || status.state == State::updateAvailable;
}

bool VersionTag::isClickable() const
{
    return status.state == State::updateAvailable || status.state == State::checkFailed;
}

void VersionTag::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Hover lights the text only where a click would act.
    const bool hot = isClickable() && isMouseOver (false);
    const bool available = status.state == State::updateAvailable;

    if (showsDot())
        panel::drawGlowDot (g, { 37.0f, bounds.getHeight() / 2.0f }, 13.0f, available ? 1.2f : 0.55f);

    const auto colour = hot ? panel::brightText : panel::paleText.withAlpha (available ? 0.95f : 0.7f);
    // The text starts after the dot at 68 units when there is one, otherwise at 24, the same
    // offsets the switch and the manual link use.
    const float x0 = showsDot() ? 68.0f : 24.0f;

    g.setFont (panel::tagFont());
    panel::drawEmbossedText (g, getDisplayText(),
                             { x0, 0.0f, juce::jmax (0.0f, bounds.getWidth() - x0), bounds.getHeight() }, colour,
                             juce::Justification::centredLeft, 1.0f);
}

void VersionTag::mouseUp (const juce::MouseEvent& e)
{
    if (! panel::isClickRelease (*this, e))
        return;

    // An updateAvailable status without an https address falls through both branches, and the
    // click does nothing.
    if (offersDownload (status))
        openInBrowser (status.downloadUrl);
    else if (status.state == State::checkFailed)
        checker.requestCheck (true);
}
