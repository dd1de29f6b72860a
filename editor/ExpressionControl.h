#pragma once

#include "HitArea.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class ControlHost;
class ExpressionCard;
struct Skin;

/** The expression controls: the glass tag in the header, lit while any expression setting
    differs from its default, and the card it opens (ExpressionCard) with the controls
    themselves. The tag is a layer of the design image, from the skin's two tag pictures.
    Message thread only. */
class ExpressionControl
{
public:
    ExpressionControl (ControlHost&, juce::AudioProcessorValueTreeState&, std::shared_ptr<Skin>);
    ~ExpressionControl();

    /** Lays out the tag's hit area and the card over the window. */
    void layOut (float scale, juce::Rectangle<int> windowBounds);
    /** Follows the window's skin. */
    void setDark (bool dark);

    /** Called as the tag opens the card, before it shows: the window closes what else is open. */
    std::function<void()> beforeOpening;

    void openCard();
    void closeCard();
    bool isCardOpen() const noexcept;

    /** True while any expression setting differs from its default. */
    bool isLit() const noexcept { return lit; }

    /** The tag's layer. */
    void composeTag (juce::Image::BitmapData&, juce::Rectangle<int> region) const;

    ExpressionCard& card() noexcept { return *cardPanel; }
    const ExpressionCard& card() const noexcept { return *cardPanel; }

private:
    void valuesChanged();

    ControlHost& host;
    HitArea tag;
    std::unique_ptr<ExpressionCard> cardPanel;
    bool lit = false;
};
