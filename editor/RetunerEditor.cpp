#include "RetunerEditor.h"

#include "DesignSpace.h"
#include "Grip.h"
#include "InfoPanel.h"
#include "RetunerProcessor.h"


namespace
{
constexpr int timerHz = 30;

/** The product name at the top left, which opens the info panel. */
const juce::Rectangle<int> infoAreaBounds { 100, 88, 500, 172 };
} // namespace

juce::AudioProcessorEditor* createRetunerEditor (RetunerProcessor& processor)
{
    return new RetunerEditor (processor);
}

RetunerEditor::RetunerEditor (RetunerProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      retunerProcessor (processorToEdit),
      skin (getSharedSkin()),
      lookSetting (getSharedLookSetting()),
      updateChecker (processorToEdit.updateChecker),
      dark (lookSetting->dark),
      images (&skin->getImages (dark)),
      keys (*this, processorToEdit.valueTreeState, processorToEdit.engine.targetNote),
      retuneSpeed (*this, processorToEdit.valueTreeState),
      selectors (*this, processorToEdit),
      expression (*this, processorToEdit.valueTreeState, skin)
{
    setOpaque (true);
    setLookAndFeel (&lookAndFonts);
    addInfoAreaAndUpdateTag();

    // The expression card's picture is decoded while the window opens, not when the card does.
    skin->prepareCardPicture (dark);

    designImage = juce::Image (juce::Image::ARGB, DesignSpace::width, designHeight(), true);
    auto everything = DesignSpace::boundsOf (dark);
    renderRegion (everything);

    lookSetting->addChangeListener (this);
    updateChecker->addChangeListener (this);
    updateChecker->requestCheck (false);
    refreshUpdateTag (false);

    setResizable (true, false);
    grip = std::make_unique<Grip> (*this, getConstrainer());
    grip->setTitle ("Resize");
    addAndMakeVisible (*grip);
    setSizeForWidth (storedWidth());

    // Nothing moves yet, so no timer runs; the current note is polled on every display frame.
    constructed = true;
}

RetunerEditor::~RetunerEditor()
{
    retunerProcessor.windowClosed();
    updateChecker->removeChangeListener (this);
    lookSetting->removeChangeListener (this);
    selectors.closeList();
    stopTimer();
    setLookAndFeel (nullptr);
    // The other members go in reverse order of declaration.
    infoPanel = nullptr;
}

int RetunerEditor::storedWidth() const
{
    // It comes from a saved project, so any width may be there.
    const int stored = retunerProcessor.getWindowWidth();
    return stored > 0 ? juce::jlimit (DesignSpace::minWindowWidth, DesignSpace::maxWindowWidth, stored)
                      : DesignSpace::defaultWindowWidth;
}

void RetunerEditor::addInfoAreaAndUpdateTag()
{
    infoArea.setTitle ("Info panel");
    infoArea.setTooltip ("Version, updates, user manual and dark mode");
    infoArea.onClick = [this] {
        selectors.closeList();
        expression.closeCard();
        infoPanel->show();
    };
    addAndMakeVisible (infoArea);

    updateTag.setTitle ("Update available");
    updateTag.setTooltip ("Open the download page");
    updateTag.onClick = [this] { openDownloadPage(); };
    updateTag.setRepaintsOnMouseActivity (true);
    addChildComponent (updateTag);

    expression.beforeOpening = [this] {
        selectors.closeList();
        infoPanel->setVisible (false);
    };

    infoPanel = std::make_unique<InfoPanel> (*updateChecker);
    infoPanel->onClose = [this] { infoPanel->setVisible (false); };
    infoPanel->setAlwaysOnTop (true);
    addChildComponent (*infoPanel);
}

void RetunerEditor::resized()
{
    const float k = scale();

    // Tooltips keep their nominal size at the default width.
    lookAndFonts.scale = (float) getWidth() / (float) DesignSpace::defaultWindowWidth;

    keys.layOut (k);
    retuneSpeed.layOut (k);
    selectors.layOut (k);
    expression.layOut (k, getLocalBounds());
    infoArea.setBounds (DesignSpace::place (infoAreaBounds, k));
    layoutUpdateTag();

    // The panel covers the whole window, in design units under its own transform.
    if (infoPanel != nullptr)
        infoPanel->setEditorBounds (getLocalBounds());

    if (grip != nullptr)
    {
        const int side = juce::roundToInt ((float) DesignSpace::gripSize * k);
        grip->setBounds (getWidth() - side, getHeight() - side, side, side);
    }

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

    retuneSpeed.step (now);
    selectors.step (now); // in case the display sends no vertical blanks

    if (! fullRepaintPending && ! retuneSpeed.isMoving (now) && ! selectors.isMoving())
        stopTimer();
}

void RetunerEditor::displayFrame()
{
    keys.pollTargetNote();
    retunerProcessor.windowFrame();
}

void RetunerEditor::startMoving()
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
