#include "InfoPanel.h"

#include "PanelDrawing.h"
#include "UiFont.h"

namespace
{
// The card image covers the card and 75 units around it for the shadow.
constexpr int shadowRoom = 75;
constexpr int cardImageWidth = InfoPanel::cardWidth + 2 * shadowRoom;
constexpr int cardImageHeight = 1078;

// The version tag and the manual link end at this x; the switch sits left of the link.
constexpr int rightEdge = 1894;

// A still scale for this long before the card is drawn afresh at it.
constexpr int rerenderDelayMs = 200;
} // namespace

InfoPanel::InfoPanel (UpdateChecker& checkerToUse)
    : checker (checkerToUse),
      lookSetting (getSharedLookSetting())
{
    setSize (2400, panelHeight);

    closeButton = std::make_unique<GlassButton> ("Close", false);
    closeButton->onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (*closeButton);

    versionTag = std::make_unique<VersionTag> (checker);
    versionTag->setName ("version");
    versionTag->setRepaintsOnMouseActivity (true);
    addAndMakeVisible (*versionTag);

    manualLink = std::make_unique<ManualLink>();
    manualLink->setName ("manual");
    manualLink->setTitle ("User manual");
    addAndMakeVisible (*manualLink);

    lookSwitch = std::make_unique<LookSwitch> (*lookSetting);
    lookSwitch->setName ("look");
    addAndMakeVisible (*lookSwitch);

    checker.addChangeListener (this);
    lookSetting->addChangeListener (this);

    refresh();
}

InfoPanel::~InfoPanel()
{
    checker.removeChangeListener (this);
    lookSetting->removeChangeListener (this);
    stopTimer();
    cardImage = {};
    lookSwitch = nullptr;
    manualLink = nullptr;
    versionTag = nullptr;
    closeButton = nullptr;
}

void InfoPanel::show()
{
    checker.requestCheck (false);
    refresh();
    setVisible (true);
    toFront (false);
}

void InfoPanel::setEditorBounds (juce::Rectangle<int> editorBounds)
{
    // An editor without a size yet has no scale to follow.
    if (editorBounds.getWidth() <= 0)
        return;

    // The card image does not depend on where the card sits, so a new height (another skin, or
    // the rounding of a window being resized) only moves it; only a new scale redraws it.
    panel::coverEditor (*this, editorBounds, panelHeight);
}

void InfoPanel::refresh()
{
    closeButton->setButtonText ("Close");
    closeButton->setVisible (true);
    versionTag->setStatus (checker.getStatus());
    lookSwitch->update();
    resized();
    repaint();
}

void InfoPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void InfoPanel::resized()
{
    if (closeButton == nullptr || versionTag == nullptr || manualLink == nullptr || lookSwitch == nullptr)
        return;

    const int cardTop = getCardTop();

    closeButton->setBounds (1530, cardTop + 600, 340, 140);

    // Room for the dot before the text, and 24 + 30 units around it.
    const int dotRoom = versionTag->showsDot() ? 44 : 0;
    const int tagWidth = panel::tagTextWidth (versionTag->getDisplayText()) + dotRoom + 54;
    versionTag->setBounds (rightEdge - tagWidth, cardTop + 96, tagWidth, 70);

    const int linkWidth = panel::tagTextWidth (ManualLink::text) + 54;
    manualLink->setBounds (rightEdge - linkWidth, cardTop + 792, linkWidth, 60);

    const int switchWidth = panel::tagTextWidth (LookSwitch::text) + 98;
    lookSwitch->setBounds (manualLink->getX() - switchWidth - 2, cardTop + 792, switchWidth, 60);
}

void InfoPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto cardTop = (float) getCardTop();
    const bool insideCard = p.x >= (float) cardX && p.x < (float) (cardX + cardWidth) && p.y >= cardTop
                            && p.y < cardTop + (float) cardHeight;

    if (! insideCard && onClose)
        onClose();
}

juce::Point<int> InfoPanel::getCardOrigin() const
{
    return { cardX - shadowRoom, getCardTop() - shadowRoom };
}

void InfoPanel::paint (juce::Graphics& g)
{
    g.fillAll (panel::backdrop);

    const float s = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.05f);

    if (! cardImage.isValid())
        renderCard (s);
    else if (juce::approximatelyEqual (cardScale, s))
        stopTimer();   // back at the drawn scale: nothing to redraw
    else
        startTimer (rerenderDelayMs);   // stretch the old card until the scale holds still

    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImageTransformed (cardImage, juce::AffineTransform::scale (1.0f / cardScale).translated (getCardOrigin().toFloat()));
}

void InfoPanel::timerCallback()
{
    stopTimer();
    cardImage = {};
    repaint();
}

void InfoPanel::renderCard (float s)
{
    ++cardRenders;
    cardScale = s;

    const auto scaled = [s] (float units) { return units * s; };
    const auto pixels = [s] (float units) { return juce::jmax (1, juce::roundToInt (units * s)); };

    cardImage = juce::Image (juce::Image::ARGB, pixels ((float) cardImageWidth), pixels ((float) cardImageHeight), true);
    juce::Graphics g (cardImage);

    // Shadow under the card, a little below it as if lit from above.
    juce::Path cardShape;
    cardShape.addRoundedRectangle (scaled ((float) shadowRoom), scaled ((float) shadowRoom), scaled ((float) cardWidth),
                                   scaled ((float) cardHeight), scaled (32.0f));
    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), pixels (70.0f), { 0, juce::roundToInt (scaled (28.0f)) })
        .drawForPath (g, cardShape);
    g.setOpacity (1.0f);

    panel::drawCardSlab (g, { cardX, getCardTop(), cardWidth, cardHeight }, getCardOrigin(), s);

    // The product word, 96 units in from the card's left edge with its baseline 196 units down.
    juce::GlyphArrangement word;
    word.addLineOfText (uiFont (132.0f, 2).withExtraKerningFactor (-0.03f), "velor", 171.0f, 271.0f);
    juce::Path title;
    word.createPath (title);
    title.applyTransform (juce::AffineTransform::scale (s));

    // Its glow is blurred at no more than 0.4 pixels per design unit, whatever the screen.
    const auto b = title.getBounds();
    const float m = scaled (40.0f);
    const float q = juce::jmin (0.4f / s, 1.0f);

    juce::Image glow (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, b.getWidth() + 2.0f * m) * q)),
                      juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, b.getHeight() + 2.0f * m) * q)), true);
    {
        juce::Graphics glowGraphics (glow);
        glowGraphics.setColour (panel::accent.withAlpha (0.85f));
        glowGraphics.fillPath (title, juce::AffineTransform::translation (-(b.getX() - m), -(b.getY() - m)).scaled (q));
    }

    int kernelSize = juce::roundToInt (30.0f * s * q);
    kernelSize = kernelSize < 4 ? 3 : (kernelSize | 1);
    juce::ImageConvolutionKernel blur (kernelSize);
    blur.createGaussianBlur (juce::jmax (1.0f, 9.0f * s * q));
    const auto unblurred = glow.createCopy();
    blur.applyToImage (glow, unblurred, glow.getBounds());

    g.setOpacity (0.75f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (glow, juce::AffineTransform::scale (1.0f / q).translated (b.getX() - m, b.getY() - m));
    g.setOpacity (1.0f);

    g.setColour (panel::titleFill);
    g.fillPath (title);
}
