// Size limits and the plate's fixed aspect, the width kept in the processor's state, the
// corner grip and the switch between the light and the dark skin.
#include "DesignSpace.h"
#include "Grip.h"
#include "RetunerEditor.h"
#include "RetunerProcessor.h"

#include <cstdlib>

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
    // whoever made it (grip, host or skin switch). A width outside the limits is about to be
    // put right and is never kept.
    if (constructed && getWidth() != lastWidth)
    {
        retunerProcessor.setWindowWidth (widthWithinLimits());
        lastResizeTime = juce::Time::getMillisecondCounterHiRes();
        selectors.closeList();
    }

    lastWidth = getWidth();
}

int RetunerEditor::widthWithinLimits() const noexcept
{
    return juce::jlimit (DesignSpace::minWindowWidth, DesignSpace::maxWindowWidth, getWidth());
}

bool RetunerEditor::sizeFitsLimits() const noexcept
{
    return getWidth() == widthWithinLimits()
           && std::abs (getHeight() - DesignSpace::windowHeightFor (dark, getWidth())) <= 1;
}

// The limits hold for sizes that pass through the constrainer: the grip's, and those of a host
// that asks the plug-in's view first. A host that sets the view's size without asking, or a
// window system without a window manager, hands over any size; a wrapper that asks the
// constrainer may also find the window's size unchanged at a limit and leave itself larger or
// smaller than the window. Both are put right after the call that caused them has returned, so
// that the wrapper sees its child change and passes the size on to the host's window.
void RetunerEditor::fitToLimitsLater()
{
    if (fitPending)
        return;

    fitPending = true;
    juce::MessageManager::callAsync ([editor = SafePointer<RetunerEditor> (this)] {
        if (editor != nullptr)
            editor->fitToLimits();
    });
}

void RetunerEditor::fitToLimits()
{
    fitPending = false;

    if (! sizeFitsLimits())
    {
        setSizeForWidth (widthWithinLimits());
        return;
    }

    if (auto* parent = getParentComponent())
    {
        const auto wanted = getBoundsInParent().getBottomRight();
        const auto actual = parent->getLocalBounds().getBottomRight();

        if (std::abs (wanted.x - actual.x) > 1 || std::abs (wanted.y - actual.y) > 1)
            parent->setSize (wanted.x, wanted.y);
    }
}

void RetunerEditor::parentSizeChanged()
{
    fitToLimitsLater();
}

void RetunerEditor::switchSkin()
{
    if (lookSetting->dark == dark)
        return;

    dark = lookSetting->dark;
    images = &skin->getImages (dark);
    selectors.closeList();
    expression.setDark (dark);
    skin->prepareCardPicture (dark);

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
