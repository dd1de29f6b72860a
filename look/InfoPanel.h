#pragma once

#include "GlassButton.h"
#include "LookSetting.h"
#include "LookSwitch.h"
#include "ManualLink.h"
#include "UpdateChecker.h"
#include "VersionTag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The info panel: an overlay that dims the whole editor and shows a card with the product word,
    the version and update state, the user-manual link, the dark-mode switch and a Close button.

    How the editor uses it (message thread only):
    - Create it over the process's UpdateChecker, set onClose to hide it (setVisible (false)),
      call setAlwaysOnTop (true) and add it with addChildComponent: it starts hidden.
    - In every resized(), call setEditorBounds (getLocalBounds()). The panel then covers the
      editor exactly: it is laid out in the 2400-unit-wide design space, as high as the editor
      in design units (1792 light, 1628 dark), and scaled onto the editor by its transform.
    - To open it, call show(): it asks the checker for a (not forced) check, brings itself up to
      date and becomes visible.
    - Delete it before the checker goes. It holds the shared LookSetting itself and follows
      every change of it and of the checker on its own, visible or not.

    A click on Close or anywhere outside the card calls onClose. The card is drawn once per
    screen scale into an image; while the scale keeps changing (a window being resized) the old
    image is stretched, and it is drawn afresh 200 ms after the scale last changed.
*/
class InfoPanel : public juce::Component,
                  private juce::ChangeListener,
                  private juce::Timer
{
public:
    /** Builds the panel, hidden. The checker must outlive it. */
    explicit InfoPanel (UpdateChecker& checkerToUse);
    ~InfoPanel() override;

    /** Asks for an update check (not forced), refreshes and shows the panel in front. */
    void show();

    /** Lays the panel over the editor's local bounds (called from the editor's resized). */
    void setEditorBounds (juce::Rectangle<int> editorBounds);

    /** Called by the Close button and by a click outside the card; the editor hides the panel. */
    std::function<void()> onClose;

    /** The top of the card in design units: the card is centred on the panel's height. */
    int getCardTop() const { return (panelHeight - cardHeight) / 2; }

    /** How many times the card image has been drawn; it is cached per screen scale. */
    int getCardRenderCount() const { return cardRenders; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Card geometry in design units. */
    static constexpr int cardX = 430, cardWidth = 1540, cardHeight = 900;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    void refresh();
    void renderCard (float scale);
    juce::Point<int> getCardOrigin() const;

    UpdateChecker& checker;
    std::unique_ptr<GlassButton> closeButton;
    std::unique_ptr<VersionTag> versionTag;
    std::unique_ptr<ManualLink> manualLink;
    std::shared_ptr<LookSetting> lookSetting;
    std::unique_ptr<LookSwitch> lookSwitch;
    int panelHeight = 1792;
    juce::Image cardImage;
    float cardScale = 1.0f;
    int cardRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};
