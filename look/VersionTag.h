#pragma once

#include "UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** True when the status offers a download that may be opened: an update is available and its
    address starts with "https://" in any letter case. */
bool offersDownload (const UpdateStatus& status);

/** What a tag announcing a release reads: "UPDATE AVAILABLE · V1.2 · DOWNLOAD" for 1.2.0. */
juce::String updateAvailableText (const juce::String& latestVersion);

/** The info panel's line with the running version and the update state. It shows a copy of the
    checker's status that the panel hands it on every change. A click downloads an available
    update or retries a failed check; in the other states it does nothing. Message thread. */
class VersionTag : public juce::Component
{
public:
    /** The tag starts in the idle state; the checker is asked for a retry on click. */
    explicit VersionTag (UpdateChecker& checkerToUse);
    ~VersionTag() override;

    /** Takes a copy of the checker's status: text, title, cursor and dot follow it. */
    void setStatus (const UpdateStatus& newStatus);

    /** The state of the last copy. */
    UpdateChecker::State getState() const { return status.state; }

    /** What the tag reads, e.g. "UP TO DATE · V1.1". */
    juce::String getDisplayText() const;

    /** True in the states that show a dot before the text (up to date, update available). */
    bool showsDot() const;

    /** True in the states a click acts on (update available, check failed). */
    bool isClickable() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    UpdateChecker& checker;
    UpdateStatus status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionTag)
};
