/*
 * Mirrors the seven expression parameters and draws the card that edits them. Each parameter's
 * attachment sends its value to valueChanged, which stores it in values, repaints only the control
 * that shows it, re-enables the bars after a Formant change and then calls onValuesChanged. Every
 * child is placed by moving its card-unit rectangle onto the card with onCard. At most one list is
 * open at a time, and a 60 Hz timer drives the opening list until its advance returns false.
 * screenUnderCard keeps a cached RGB picture of the dimmed window with the card over it, and
 * drawOver draws the same card picture through a Graphics.
 */
#include "ExpressionCard.h"

#include "CardBar.h"
#include "ChoiceBox.h"
#include "ChoiceList.h"
#include "Compositor.h"
#include "GlassButton.h"
#include "PanelDrawing.h"
#include "ReferenceBox.h"
#include "Skin.h"

#include <cmath>

using Expression::Control;

ExpressionCard::ExpressionCard (juce::AudioProcessorValueTreeState& state, std::shared_ptr<Skin> skinToUse, bool isDark)
    : skin (std::move (skinToUse)), dark (isDark)
{
    setWantsKeyboardFocus (true);
    setTitle ("Expression");

    for (int i = 0; i < Expression::numControls; ++i)
    {
        // The values start at their defaults, so a control whose parameter is missing still reads
        // a sane value.
        const auto c = (Control) i;
        values[(size_t) i] = Expression::defaultOf (c);
        if (auto* parameter = state.getParameter (Expression::parameterId (c)))
            attachments[(size_t) i] = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, c] (float v) { valueChanged (c, v); }, state.undoManager);
        else
            jassertfalse; // every processor of this plug-in has the seven
    }

    for (int b = 0; b < Expression::numBars; ++b)
    {
        bars[(size_t) b] = std::make_unique<CardBar> (*this, b);
        addAndMakeVisible (*bars[(size_t) b]);
    }
    reference = std::make_unique<ReferenceBox> (*this);
    addAndMakeVisible (*reference);
    midiBox = std::make_unique<ChoiceBox> (*this, Control::midiNotes);
    addAndMakeVisible (*midiBox);
    formantBox = std::make_unique<ChoiceBox> (*this, Control::formant);
    addAndMakeVisible (*formantBox);
    midiList = std::make_unique<ChoiceList> (*this, Control::midiNotes, "xp_list_png");
    // Both lists start hidden; openedList finds the open one by its visibility alone.
    addChildComponent (*midiList);
    formantList = std::make_unique<ChoiceList> (*this, Control::formant, "xp_formant_list_png");
    addChildComponent (*formantList);

    closeButton = std::make_unique<GlassButton> ("Close", false);
    closeButton->setTitle ("Close");
    closeButton->onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (*closeButton);
    // With panelHeight 1792 the card top is (1792 - 1190) / 2 = 301, and with cardX 400 the card
    // spans x 400 to 2000 of the 2400 units.
    setSize (2400, panelHeight);

    // The values as they are now; no one listens yet.
    for (auto& attachment : attachments)
        if (attachment != nullptr)
            attachment->sendInitialUpdate();
}

ExpressionCard::~ExpressionCard()
{
    // The timer calls openedList, so it must stop before the children go.
    stopTimer();
    // A value being typed is the user's: it applies as the card goes, with the window that owns
    // the card already on its way out and told nothing.
    onValuesChanged = nullptr;
    onClose = nullptr;
    // This is set before finishTyping, so anything that asks isClosing during that call already
    // sees true.
    closing = true;
    reference->finishTyping (true);
}

void ExpressionCard::setEditorBounds (juce::Rectangle<int> editorBounds)
{
    // A width of zero or less, as before the editor is laid out, leaves the earlier bounds in
    // place.
    if (editorBounds.getWidth() <= 0)
        return;

    panel::coverEditor (*this, editorBounds, panelHeight);
}

void ExpressionCard::setDark (bool isDark)
{
    // The same skin again keeps the resampled picture and the composed screen.
    if (dark == isDark)
        return;
    dark = isDark;
    // An invalid cardImage makes the next screenUnderCard or drawOver call renderCard, and a stale
    // screen is then composed again everywhere.
    cardImage = {};
    screenStale = true;
    repaint();
}

void ExpressionCard::show()
{
    // What lies under the card may have changed in any way since it was last open.
    screenStale = true;
    setVisible (true);
    toFront (true);
}

void ExpressionCard::hide()
{
    // This applies the typed text instead of dropping it, then closes any list so that it is not
    // open when the card shows again.
    reference->finishTyping (true);
    closeList();
    setVisible (false);
    // This frees the composed picture; the next screenUnderCard finds it invalid, allocates it
    // again and composes it whole.
    screenPicture = {};
}

juce::Rectangle<int> ExpressionCard::onCard (juce::Rectangle<int> cardArea) const noexcept
{
    // For example, with card top 301 the reference box at 1010, 285 lands at 1410, 586 in design
    // units.
    return cardArea.translated (Expression::cardX, getCardTop());
}

void ExpressionCard::resized()
{
    for (int b = 0; b < Expression::numBars; ++b)
        bars[(size_t) b]->setBounds (onCard (Expression::barArea (b)));
    reference->setBounds (onCard (Expression::referenceBox));
    midiBox->setBounds (onCard (Expression::midiBox));
    formantBox->setBounds (onCard (Expression::formantBox));
    midiList->setBounds (onCard (Expression::midiList));
    formantList->setBounds (onCard (Expression::formantList));
    closeButton->setBounds (onCard (Expression::closeButton));
}

ChoiceList* ExpressionCard::openedList() const noexcept
{
    // The MIDI list is checked first, but openList closes one list before opening the other, so at
    // most one is visible.
    for (auto* l : { midiList.get(), formantList.get() })
        if (l->isVisible())
            return l;
    return nullptr;
}

bool ExpressionCard::isListOpen() const noexcept { return openedList() != nullptr; }

bool ExpressionCard::isListOpening() const noexcept
{
    auto* l = openedList();
    return l != nullptr && l->isOpening();
}

Control ExpressionCard::openListChoice() const noexcept
{
    auto* l = openedList();
    // With no list open this falls back to MIDI notes, which is why callers should check
    // isListOpen first.
    return l != nullptr ? l->choice() : Control::midiNotes;
}

int ExpressionCard::hoveredListEntry() const noexcept
{
    auto* l = openedList();
    return l != nullptr ? l->hoveredEntry() : -1;
}

bool ExpressionCard::isTyping() const noexcept { return reference->isTyping(); }
// An out-of-range index is clamped, so 7 gives bar 3 and -1 gives bar 0.
juce::Component& ExpressionCard::barComponent (int i) const { return *bars[(size_t) juce::jlimit (0, Expression::numBars - 1, i)]; }
juce::Component& ExpressionCard::referenceComponent() const { return *reference; }
juce::Component& ExpressionCard::midiBoxComponent() const { return *midiBox; }
juce::Component& ExpressionCard::listComponent() const { return *midiList; }
ChoiceBox& ExpressionCard::boxOf (Control choice) const { return choice == Control::formant ? *formantBox : *midiBox; }
ChoiceList& ExpressionCard::listOf (Control choice) const { return choice == Control::formant ? *formantList : *midiList; }

void ExpressionCard::openList (Control choice)
{
    auto& l = listOf (choice);
    // A second click on a box whose list is already showing does not restart its opening.
    if (l.isVisible())
        return;
    closeList();
    l.open (juce::Time::getMillisecondCounterHiRes());
    // The list gets its start time and then moves on each timer tick; timerCallback stops the
    // timer.
    startTimerHz (60);
}

void ExpressionCard::closeList()
{
    auto* l = openedList();
    if (l == nullptr)
        return;
    // Without this, a timer started for a list that is now hidden would keep running.
    stopTimer();
    l->setVisible (false);
    auto& box = boxOf (l->choice());
    // Focus goes back to the list's box for the keys, but only while the card and the box are on
    // screen.
    if (isVisible() && box.isShowing())
        box.grabKeyboardFocus();
}

void ExpressionCard::timerCallback()
{
    auto* l = openedList();
    // The timer stops when no list is open or when advance returns false.
    if (l == nullptr || ! l->advance (juce::Time::getMillisecondCounterHiRes()))
        stopTimer();
}

void ExpressionCard::setAsGesture (Control c, float value)
{
    // Limiting first means an out-of-range request is compared as the value it would become. For
    // example, with the reference at 440.0 a request of 440.04 differs by less than 0.05, so no
    // gesture reaches the host or the undo manager.
    value = Expression::limited (c, value);
    if (std::abs (value - values[(size_t) c]) < 0.05f)
        return;
    attachmentOf (c).setValueAsCompleteGesture (value);
}

int ExpressionCard::barOf (Control c) noexcept
{
    // This is a linear search over the four bars. A control that no bar shows gives 0, but
    // valueChanged asks only for the four bar controls.
    for (int b = 0; b < Expression::numBars; ++b)
        if (Expression::barControl (b) == c)
            return b;
    return 0;
}

void ExpressionCard::updateAvailability()
{
    // Enabling repaints the bar; the framework moves the focus off one that is disabled.
    for (int b = 0; b < Expression::numBars; ++b)
        bars[(size_t) b]->setEnabled (Expression::isAvailable (Expression::barControl (b), values));
}

void ExpressionCard::valueChanged (Control c, float value)
{
    // The value is stored before the repaints, so each control that reads valueOf sees the new
    // value.
    values[(size_t) c] = value;

    // Only the control showing the value repaints (the list too, for its lit entry).
    switch (c)
    {
        case Control::referencePitch: reference->describe(); reference->repaint(); break;
        case Control::midiNotes:      midiBox->describe(); midiBox->repaint(); midiList->repaint(); break;
        case Control::formant:
            formantBox->describe();
            formantBox->repaint();
            formantList->repaint();
            // Only Formant decides whether a bar is available. The Formant attachment's initial
            // update in the constructor also sets the formant shift bar's first state.
            updateAvailability();
            break;
        case Control::noteHold:
        case Control::amount:
        case Control::humanize:
        case Control::formantShift:
        {
            auto& bar = *bars[(size_t) barOf (c)];
            bar.describe();
            bar.repaint();
            break;
        }
    }

    // During the constructor's initial updates this is still empty, so the owner reads
    // differsFromDefaults itself after construction.
    if (onValuesChanged)
        onValuesChanged();
}

// The card component covers the whole window, so a click that misses every child lands here.
void ExpressionCard::mouseDown (const juce::MouseEvent& e)
{
    // A click beside the open list closes the list alone; outside the card, the card.
    if (isListOpen())
    {
        closeList();
        return;
    }

    // With card top 301 this is x 400 to 2000 and y 301 to 1491; a click at x 200 closes the card,
    // while a click on the card's empty face does nothing.
    const auto card = onCard ({ 0, 0, Expression::cardWidth, Expression::cardHeight }).toFloat();
    if (! card.contains (e.position) && onClose)
        onClose();
}

bool ExpressionCard::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false, so it goes on to the parent.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    if (isListOpen())
        closeList();
    else if (onClose)
        onClose();
    return true;
}

void ExpressionCard::renderCard (float s)
{
    ++cardRenders;
    cardScale = s;

    const auto& picture = skin->getCardPicture (dark);
    // The picture includes the shadow on every side, so at 0.5 pixels per unit it is (1600 + 120)
    // × 0.5 = 860 by (1190 + 120) × 0.5 = 655 pixels. The minimum of one pixel keeps a very small
    // scale from making an empty image.
    const int w = juce::jmax (1, juce::roundToInt ((float) (Expression::cardWidth + 2 * Expression::cardShadow) * s));
    const int h = juce::jmax (1, juce::roundToInt ((float) (Expression::cardHeight + 2 * Expression::cardShadow) * s));
    cardImage = juce::Image (juce::Image::ARGB, w, h, false);
    Compositor::resample (picture, cardImage, cardImage.getBounds());
}

juce::Point<int> ExpressionCard::cardOrigin (float s) const noexcept
{
    // On whole pixels, so the picture is copied, not resampled again.
    const auto origin = onCard ({ -Expression::cardShadow, -Expression::cardShadow, 0, 0 }).getPosition().toFloat() * s;
    // The picture's corner is the card's corner minus the shadow, (400 - 60, 301 - 60) = (340,
    // 241), which becomes 680, 482 at 2 pixels per unit.
    return { juce::roundToInt (origin.x), juce::roundToInt (origin.y) };
}

const juce::Image& ExpressionCard::screenUnderCard (const juce::Image& screen, const juce::RectangleList<int>& changed, float s)
{
    // A new card picture changes pixels everywhere under the card, so it also forces a full
    // compose.
    if (! cardImage.isValid() || ! juce::approximatelyEqual (cardScale, s))
    {
        renderCard (s);
        screenStale = true;
    }

    // A missing picture, or a screen of another size, means the cached picture cannot be patched.
    // It is allocated again and composed whole; otherwise only the changed rectangles, in screen
    // pixels, are composed again.
    if (screenStale || ! screenPicture.isValid() || screenPicture.getBounds() != screen.getBounds())
    {
        if (! screenPicture.isValid() || screenPicture.getBounds() != screen.getBounds())
            screenPicture = juce::Image (juce::Image::RGB, screen.getWidth(), screen.getHeight(), false);
        screenStale = false;
        composeScreen (screen, screen.getBounds(), s);
    }
    else
    {
        for (const auto& area : changed)
            composeScreen (screen, area, s);
    }
    return screenPicture;
}

void ExpressionCard::composeScreen (const juce::Image& screen, juce::Rectangle<int> area, float s)
{
    area = area.getIntersection (screen.getBounds());
    // The loops below step three bytes per pixel in both images, so only an RGB screen is
    // composed; any other format leaves the picture as it was.
    if (area.isEmpty() || screen.getFormat() != juce::Image::RGB)
        return;

    const juce::Image::BitmapData from (screen, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (screenPicture, juce::Image::BitmapData::readWrite);

    // The backdrop: black at alpha 0xb0 over the window keeps 79 / 255 of each channel, within
    // a step of 79 / 256 rounded, which the compiler does sixteen bytes at a time.
    const auto rowBytes = (size_t) area.getWidth() * 3;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* __restrict in = from.getPixelPointer (area.getX(), y);
        auto* __restrict out = to.getPixelPointer (area.getX(), y);
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = (juce::uint8) ((juce::uint16) (in[i] * 79u + 128u) >> 8);
    }

    // The card's premultiplied picture over it, where it reaches into the area.
    const auto card = cardImage.getBounds() + cardOrigin (s);
    const auto both = area.getIntersection (card);
    if (both.isEmpty())
        return;

    const juce::Image::BitmapData picture (cardImage, juce::Image::BitmapData::readOnly);
    for (int y = both.getY(); y < both.getBottom(); ++y)
    {
        const auto* p = reinterpret_cast<const juce::PixelARGB*> (picture.getPixelPointer (both.getX() - card.getX(), y - card.getY()));
        auto* out = to.getPixelPointer (both.getX(), y);
        for (int x = 0; x < both.getWidth(); ++x, out += 3)
        {
            const auto c = p[x];
            const auto a = c.getAlpha();
            // A transparent pixel leaves the dimmed screen untouched, and an opaque one replaces
            // it, so neither needs the blend.
            if (a == 0)
                continue;
            auto* rgb = reinterpret_cast<juce::PixelRGB*> (out);
            if (a == 255)
            {
                rgb->setARGB (255, c.getRed(), c.getGreen(), c.getBlue());
                continue;
            }
            // A premultiplied source adds its colour to the destination scaled by 256 - alpha. For
            // example, at alpha 128 a red of 100 over a dimmed 62 gives 100 + (62 × 128 >> 8) =
            // 131; the jmin keeps each sum at or below 255.
            const auto keep = (juce::uint32) (256 - a);
            rgb->setARGB (255, (juce::uint8) juce::jmin (255u, c.getRed() + ((rgb->getRed() * keep) >> 8)),
                          (juce::uint8) juce::jmin (255u, c.getGreen() + ((rgb->getGreen() * keep) >> 8)),
                          (juce::uint8) juce::jmin (255u, c.getBlue() + ((rgb->getBlue() * keep) >> 8)));
        }
    }
}

void ExpressionCard::drawOver (juce::Graphics& g)
{
    g.fillAll (panel::backdrop);

    // The floor of 0.05 keeps the scale, and the 1 / s below, away from zero.
    const float s = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.05f);
    if (! cardImage.isValid() || ! juce::approximatelyEqual (cardScale, s))
        renderCard (s);

    const auto origin = cardOrigin (s).toFloat();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The translation is in pixels, and scaling afterwards by 1 / s maps it back into the
    // graphics' units. The image then lands on whole pixels at its own size, so low-quality
    // resampling costs nothing.
    g.drawImageTransformed (cardImage, juce::AffineTransform::translation (origin.x, origin.y).scaled (1.0f / s));
}
