#include "RetunerEditor.h"

#include "DesignSpace.h"
#include "GlassMenu.h"
#include "Grip.h"
#include "InfoPanel.h"
#include "NoteKeys.h"
#include "RetuneSlider.h"
#include "RetuneSpeed.h"
#include "RetunerProcessor.h"
#include "Selectors.h"

#include <cmath>

namespace
{
constexpr int timerHz = 30;

/** The product name at the top left, which opens the info panel. */
const juce::Rectangle<int> infoAreaBounds { 100, 88, 500, 172 };
} // namespace

RetunerEditor::HitArea::HitArea()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
}

void RetunerEditor::HitArea::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && onClick != nullptr)
        onClick();
}

juce::AudioProcessorEditor* createRetunerEditor (RetunerProcessor& processor)
{
    return new RetunerEditor (processor);
}

RetunerEditor::RetunerEditor (RetunerProcessor& processorToEdit)
    // 1. Bases; the processor.
    : AudioProcessorEditor (processorToEdit),
      retunerProcessor (processorToEdit),
      // 2. The look builds its typeface and tooltip colours itself.
      // 3. The shared skin pictures and skin setting.
      skin (getSharedSkin()),
      lookSetting (getSharedLookSetting()),
      updateChecker (processorToEdit.updateChecker)
{
    // 4. The display state starts at its members' initial values; the tooltip window and the
    //    hit areas are members.

    // 5. The stored width. It comes from a saved project, so anything may be there: clamped
    //    before it becomes an int, and a value that is not a number counts as absent.
    const auto stored = (double) retunerProcessor.valueTreeState.state.getProperty (uiWidthProperty,
                                                                                  DesignSpace::defaultWindowWidth);
    const int storedWidth = std::isfinite (stored) ? (int) juce::jlimit ((double) DesignSpace::minWindowWidth,
                                                                         (double) DesignSpace::maxWindowWidth, stored)
                                                   : DesignSpace::defaultWindowWidth;

    // 6.
    setOpaque (true);
    setLookAndFeel (&look);

    // 7. The skin in use and the design image.
    dark = lookSetting->dark;
    images = &skin->getImages (dark);
    designImage = juce::Image (juce::Image::ARGB, DesignSpace::width, designHeight(), true);
    lookSetting->addChangeListener (this);

    // 8. Keys.
    auto& parameters = retunerProcessor.valueTreeState;
    for (int i = 0; i < 12; ++i)
    {
        keys[(size_t) i].setTitle (juce::String ("Note ") + NoteKeys::keys[(size_t) i].name);
        keys[(size_t) i].onClick = [this, i] { toggleNote (i); };
        addAndMakeVisible (keys[(size_t) i]);

        if (auto* parameter = parameters.getParameter ("note" + juce::String (i)))
            noteAttachments[(size_t) i] = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, i] (float value) { noteChanged (i, value); });
    }

    // 9. Presets.
    for (int i = 0; i < 3; ++i)
    {
        const auto label = RetuneSpeed::valueText (RetuneSpeed::presetMs[(size_t) i]) + " ms";
        presets[(size_t) i].setTitle ("Retune speed " + label);
        presets[(size_t) i].setTooltip (label);
        presets[(size_t) i].onClick = [this, i] { presetClicked (i); };
        addAndMakeVisible (presets[(size_t) i]);
    }

    // 10. The bar.
    barX = RetuneSpeed::barEndFor (displayMs);
    if (auto* parameter = parameters.getParameter ("retuneMs"))
        retuneAttachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float ms) { retuneChanged (ms); });

    // 11.
    slider = std::make_unique<RetuneSlider> (*this);
    addAndMakeVisible (*slider);

    // 12. Selectors.
    for (int j = 0; j < 3; ++j)
    {
        const auto& selector = Selectors::all()[(size_t) j];
        selectors[(size_t) j].setTitle (selector.title);
        selectors[(size_t) j].onClick = [this, j] { toggleMenu (j); };
        addAndMakeVisible (selectors[(size_t) j]);
        if (auto* parameter = parameters.getParameter (selector.parameterId))
            choiceAttachments[(size_t) j] = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, j] (float value) { choiceChanged (j, value); });
    }

    // 13. Current values before the first render.
    for (auto& attachment : noteAttachments)
        if (attachment != nullptr)
            attachment->sendInitialUpdate();
    if (retuneAttachment != nullptr)
        retuneAttachment->sendInitialUpdate();
    for (auto& attachment : choiceAttachments)
        if (attachment != nullptr)
            attachment->sendInitialUpdate();

    // 14. The product name opens the info panel.
    infoArea.setTitle ("Info panel");
    infoArea.setTooltip ("Version, updates, user manual and dark mode");
    infoArea.onClick = [this] {
        deleteOpenMenu();
        infoPanel->show();
    };
    addAndMakeVisible (infoArea);

    // 15. Hidden until a check finds a release to download.
    updateTag.setTitle ("Update available");
    updateTag.setTooltip ("Open the download page");
    updateTag.onClick = [this] { openDownloadPage(); };
    updateTag.setRepaintsOnMouseActivity (true);
    addChildComponent (updateTag);

    // 16. Hidden until the info area is clicked; above every other child, menus included.
    infoPanel = std::make_unique<InfoPanel> (*updateChecker);
    infoPanel->onClose = [this] { infoPanel->setVisible (false); };
    infoPanel->setAlwaysOnTop (true);
    addChildComponent (*infoPanel);

    // 17.
    updateChecker->addChangeListener (this);
    updateChecker->requestCheck (false);
    refreshUpdateTag (false);

    // 18.
    auto everything = DesignSpace::boundsOf (dark);
    renderRegion (everything);

    // 19. The host may resize; the framework's own corner resizer is not used.
    setResizable (true, false);

    // 20.
    grip = std::make_unique<Grip> (*this, getConstrainer());
    grip->setTitle ("Resize");
    addAndMakeVisible (*grip);

    // 21.
    setSizeForWidth (storedWidth);

    // 22. Nothing moves yet, so no timer runs; the current note is polled on every display frame.
    constructed = true;
}

RetunerEditor::~RetunerEditor()
{
    updateChecker->removeChangeListener (this);
    lookSetting->removeChangeListener (this);
    deleteOpenMenu();
    stopTimer();
    setLookAndFeel (nullptr);
    slider.reset();
    // The other members go in reverse order of declaration.
    infoPanel = nullptr;
}

void RetunerEditor::resized()
{
    const float k = scale();

    // 1. Tooltips keep their nominal size at the default width.
    look.scale = (float) getWidth() / (float) DesignSpace::defaultWindowWidth;

    // 2.
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].setBounds (DesignSpace::place (NoteKeys::keys[i].hit, k));

    // 3.
    for (int i = 0; i < 3; ++i)
        presets[(size_t) i].setBounds (DesignSpace::place (RetuneSpeed::presetArea (i, dark), k));
    for (int j = 0; j < 3; ++j)
        selectors[(size_t) j].setBounds (DesignSpace::place (Selectors::all()[(size_t) j].anchor, k));
    if (slider != nullptr)
        slider->setBounds (DesignSpace::place (RetuneSpeed::sliderArea, k));
    infoArea.setBounds (DesignSpace::place (infoAreaBounds, k));

    // 4.
    layoutUpdateTag();

    // 5. The panel covers the whole window, in design units under its own transform.
    if (infoPanel != nullptr)
        infoPanel->setEditorBounds (getLocalBounds());

    // 6.
    if (grip != nullptr)
    {
        const int side = juce::roundToInt ((float) DesignSpace::gripSize * k);
        grip->setBounds (getWidth() - side, getHeight() - side, side, side);
    }

    // 7.
    if (openMenu != nullptr)
        openMenu->setBounds (getLocalBounds());

    // 8.
    storeWidthIfChanged();

    if (! sizeFitsLimits())
        fitToLimitsLater();
}

void RetunerEditor::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // The one full-quality repaint after a resize has settled (see paint).
    if (fullRepaintPending && now - lastResizeTime >= resizeSettleMs)
    {
        fullRepaintPending = false;
        repaint();
    }

    stepRetuneControl (now);
    if (openMenu != nullptr)
        openMenu->advanceOpening (now); // in case the display sends no vertical blanks

    const bool listOpening = openMenu != nullptr && openMenu->isOpening();
    if (! fullRepaintPending && ! retuneControlMoving (now) && ! listOpening)
        stopTimer();
}

void RetunerEditor::startTimerIfIdle()
{
    if (! isTimerRunning())
        startTimerHz (timerHz);
}

void RetunerEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == lookSetting.get())
        switchSkin();
    else if (source == updateChecker.get())
        refreshUpdateTag (true);
}

float RetunerEditor::scale() const noexcept
{
    return (float) getWidth() / (float) DesignSpace::width;
}

int RetunerEditor::designHeight() const noexcept
{
    return DesignSpace::heightOf (dark);
}
