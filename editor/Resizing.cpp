// Size limits and the plate's fixed aspect, the width kept in the processor's state, the
// corner grip and the switch between the light and the dark skin.
#include "DesignSpace.h"
#include "Grip.h"
#include "RetunerEditor.h"
#include "RetunerProcessor.h"

RetunerEditor::Grip::Grip (juce::Component& editor, juce::ComponentBoundsConstrainer* editorConstrainer)
    : ResizableCornerComponent (&editor, editorConstrainer)
{
}

RetunerEditor::Grip::~Grip() = default;

bool RetunerEditor::Grip::hitTest (int x, int y)
{
    return (float) (x + y) >= 0.7f * (float) getWidth();
}

void RetunerEditor::Grip::paint (juce::Graphics&) {}

void RetunerEditor::setSizeForWidth (int windowWidth)
{
    using namespace DesignSpace;

    // The aspect goes in before the limits: setting the limits applies the constrainer to the
    // current size at once, and with the other skin's aspect still in place that would pass
    // through (and store) a wrong width on the way.
    if (auto* editorConstrainer = getConstrainer())
        editorConstrainer->setFixedAspectRatio ((double) width / designHeight());

    setResizeLimits (minWindowWidth, windowHeightFor (dark, minWindowWidth), maxWindowWidth,
                     windowHeightFor (dark, maxWindowWidth));
    setSize (windowWidth, windowHeightFor (dark, windowWidth));
}

void RetunerEditor::storeWidthIfChanged()
{
    // The size set while constructing is the stored one already; every later change is kept,
    // whoever made it (grip, host or skin switch).
    if (constructed && getWidth() != lastWidth)
    {
        retunerProcessor.valueTreeState.state.setProperty (uiWidthProperty, getWidth(), nullptr);
        lastResizeTime = juce::Time::getMillisecondCounterHiRes();
        deleteOpenMenu();
    }

    lastWidth = getWidth();
}

void RetunerEditor::switchSkin()
{
    if (lookSetting->dark == dark)
        return;

    dark = lookSetting->dark;
    images = &skin->getImages (dark);
    deleteOpenMenu();

    if (designImage.getHeight() != designHeight())
    {
        designImage = juce::Image (juce::Image::ARGB, DesignSpace::width, designHeight(), true);
        screenCache = {};
    }

    auto everything = DesignSpace::boundsOf (dark);
    renderRegion (everything);

    // The width stays; the height follows the new aspect. Skin-dependent bounds follow even when
    // the size does not change.
    setSizeForWidth (getWidth());
    resized();

    // Composed above already; what remains of an invalidation is the resample and repaint.
    markForScreen (DesignSpace::boundsOf (dark));
}
