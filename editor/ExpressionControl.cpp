/*
 * Keeps the header tag and the expression card together. A click on the tag runs beforeOpening and
 * then shows the card, and the card's onClose hides it again. On every value change, the tag's lit
 * state is worked out afresh. Only when lit flips does the tag's accessible title change and the
 * tag's region of the design image get invalidated. composeTag then draws the lit or unlit tag
 * picture into that region.
 */
#include "ExpressionControl.h"

#include "Compositor.h"
#include "ControlHost.h"
#include "DesignSpace.h"
#include "Expression.h"
#include "ExpressionCard.h"
#include "ImageSet.h"

ExpressionControl::ExpressionControl (ControlHost& hostToUse, juce::AudioProcessorValueTreeState& state,
                                      std::shared_ptr<Skin> skin)
    : host (hostToUse)
{
    tag.onClick = [this] {
        if (beforeOpening)
            beforeOpening();
        openCard();
    };
    host.window().addAndMakeVisible (tag);

    cardPanel = std::make_unique<ExpressionCard> (state, std::move (skin), host.isDark());
    cardPanel->onClose = [this] { closeCard(); };
    cardPanel->onValuesChanged = [this] { valuesChanged(); };
    // Staying on top keeps the card above window children added after it.
    cardPanel->setAlwaysOnTop (true);
    host.window().addChildComponent (*cardPanel);

    // The card's initial updates happen before onValuesChanged is set, so the first lit state is
    // read here directly.
    lit = cardPanel->differsFromDefaults();
    tag.setTitle (lit ? "Expression: changed" : "Expression: defaults");
    tag.setTooltip ("Reference A4, note hold, amount, humanize and MIDI notes");
}

ExpressionControl::~ExpressionControl()
{
    // The card holds the parameters' attachments; it goes before the tag it reports to.
    cardPanel = nullptr;
}

void ExpressionControl::layOut (float scale, juce::Rectangle<int> windowBounds)
{
    tag.setBounds (DesignSpace::touchedPixels (Expression::headerTag, scale, 0));
    cardPanel->setEditorBounds (windowBounds);
}

void ExpressionControl::setDark (bool dark)
{
    cardPanel->setDark (dark);
}

void ExpressionControl::openCard()
{
    cardPanel->show();
}

void ExpressionControl::closeCard()
{
    cardPanel->hide();
}

bool ExpressionControl::isCardOpen() const noexcept
{
    return cardPanel->isVisible();
}

void ExpressionControl::valuesChanged()
{
    const bool nowLit = cardPanel->differsFromDefaults();
    // Most changes leave lit as it was, and they then cost no header redraw.
    if (nowLit == lit)
        return;

    lit = nowLit;
    tag.setTitle (lit ? "Expression: changed" : "Expression: defaults");
    host.invalidateDesign (Expression::headerTag);
}

void ExpressionControl::composeTag (juce::Image::BitmapData& design, juce::Rectangle<int> region) const
{
    // Picture 1 is the lit tag and picture 0 the tag at defaults.
    Compositor::blendOver (design, host.pictures().expressionTag[lit ? 1 : 0], Expression::headerTag, region);
}
