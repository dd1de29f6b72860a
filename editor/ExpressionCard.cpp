#include "ExpressionCard.h"

#include "Compositor.h"
#include "GlassButton.h"
#include "PanelDrawing.h"
#include "Skin.h"
#include "UiFont.h"

#include <cmath>

using Expression::Control;

namespace
{
/** How long the MIDI notes list takes to open, ms. */
constexpr double listOpeningMs = 160.0;

/** The values' text on the card: dark on the light card, pale on the dark one. */
juce::Colour valueColour (bool dark) { return dark ? panel::brightText : juce::Colour (0xff34424e); }

/** A value in a glass box: bright letters fading to the accent's pale blue, as the selectors'. */
void drawBoxValue (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.setFont (uiFont (44.0f, 2));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawText (text, area.translated (0.0f, 2.0f), juce::Justification::centred, false);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9faff), 0.0f, area.getCentreY() - 16.0f,
                                             juce::Colour (0xff9cd9f1), 0.0f, area.getCentreY() + 16.0f, false));
    g.drawText (text, area, juce::Justification::centred, false);
}

/** A thin accent ring around a control that has the keyboard focus. */
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setColour (panel::accent.withAlpha (0.7f));
    g.drawRoundedRectangle (area, corner, 2.5f);
}

/** The direction of a wheel move: +1 up or right, -1 down or left, 0 none. */
int wheelDirection (const juce::MouseWheelDetails& wheel)
{
    float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;
    return delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
}

/** Up or right +1, down or left -1, else 0. */
int arrowDirection (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return -1;
    return 0;
}

bool isResetKey (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
}

/** A control of the card: its title and tooltip name it and its value. */
class CardControl : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    /** wheelSense -1 steps down with the wheel turned up, as a list scrolls. */
    CardControl (ExpressionCard& owner, Control which, const juce::String& hint, int wheelSense = 1)
        : card (owner), control (which), usage (hint), sense (wheelSense)
    {
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (true);
        describe();
    }

    /** Sets the title and tooltip for the value now in force. */
    void describe()
    {
        const auto text = juce::String (Expression::nameOf (control)) + ": " + Expression::textOf (control, card.valueOf (control));
        setTitle (text);
        setTooltip (text + ". " + usage);
    }

    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    /** One step for each wheel move, a tenth with Shift; none during a drag. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        if (const int direction = wheelDirection (wheel); direction != 0 && ! dragging)
            card.setAsGesture (control, Expression::stepped (control, value(), sense * direction, e.mods.isShiftDown()));
    }

protected:
    float value() const noexcept { return card.valueOf (control); }

    ExpressionCard& card;
    const Control control;
    const juce::String usage;
    const int sense;
    /** Set from a press that a drag may follow until its release. */
    bool dragging = false;
};
} // namespace

//==============================================================================
/** A glass bar: a press puts the light's end under the pointer, a drag follows it (with Shift,
    relative and ten times finer), the wheel and the arrow keys step it. */
class ExpressionCard::Bar : public CardControl
{
public:
    Bar (ExpressionCard& owner, int barIndex)
        : CardControl (owner, (Control) (1 + barIndex), "Drag or turn the wheel, Shift for fine steps; double-click for the default"),
          bar (barIndex)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    }

    ~Bar() override
    {
        if (dragging)
            card.attachmentOf (control).endGesture();
    }

    void paint (juce::Graphics& g) override
    {
        const auto area = Expression::barArea (bar);
        const float x0 = (float) (Expression::barX0 - area.getX());
        const float cy = (float) (Expression::barY[(size_t) bar] - area.getY());
        const float half = (float) Expression::barHalf;
        const float end = Expression::barXFor (bar, value()) - (float) area.getX();
        const bool atLowest = value() <= Expression::lowestOf (control);

        // The lit glass from the groove's start to the value, its round end on the value.
        if (! atLowest)
        {
            juce::Path lit;
            lit.addRoundedRectangle (x0, cy - half, end + half - x0, 2.0f * half, half);
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (lit);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (panel::panelPicture ("xp_bar_lit_png"), { x0, cy - half, (float) (Expression::barX1 - Expression::barX0), 2.0f * half });
        }
        panel::drawGlowDot (g, { end, cy }, 13.0f, atLowest ? 0.35f : 1.2f);

        g.setFont (uiFont (26.0f, 2).withExtraKerningFactor (0.04f));
        const float right = (float) (Expression::barX1 - area.getX());
        panel::drawEmbossedText (g, Expression::textOf (control, value()), { right - 400.0f, cy - 80.0f, 400.0f, 44.0f },
                                 valueColour (card.isDark()), juce::Justification::centredRight, card.isDark() ? 1.0f : 0.3f);

        if (hasKeyboardFocus (false))
            drawFocusRing (g, { x0 - 12.0f, cy - half - 12.0f, right - x0 + 24.0f, 2.0f * half + 24.0f }, half + 12.0f);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (dragging || ! e.mods.isLeftButtonDown())
            return;

        auto& attachment = card.attachmentOf (control);
        dragging = true;
        attachment.beginGesture();
        lastX = designX (e);
        fine = e.mods.isShiftDown();
        position = value();

        if (e.getNumberOfClicks() >= 2 || e.mods.isAltDown())
            attachment.setValueAsPartOfGesture (Expression::defaultOf (control));
        else if (! fine)
            attachment.setValueAsPartOfGesture (std::round (Expression::barValueAt (bar, lastX)));
        resetting = e.getNumberOfClicks() >= 2 || e.mods.isAltDown();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! dragging || resetting)
            return;

        const float x = designX (e);
        const bool shift = e.mods.isShiftDown();
        if (shift && ! fine)
        {
            fine = true;
            position = value();
        }

        float v;
        if (fine)
        {
            // A pointer move covers a tenth of what it covers without Shift.
            const float perUnit = (Expression::highestOf (control) - Expression::lowestOf (control))
                                  / (float) (Expression::barX1 - Expression::barX0 - 2 * Expression::barHalf);
            position = juce::jlimit (Expression::lowestOf (control), Expression::highestOf (control),
                                     position + (x - lastX) * perUnit * (shift ? 0.1f : 1.0f));
            v = Expression::limited (control, position);
        }
        else
        {
            v = std::round (Expression::barValueAt (bar, x));
        }

        card.attachmentOf (control).setValueAsPartOfGesture (v);
        lastX = x;
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        if (! dragging)
            return;
        dragging = false;
        resetting = false;
        card.attachmentOf (control).endGesture();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (dragging)
            return false;

        const bool shift = key.getModifiers().isShiftDown();
        const int code = key.getKeyCode();
        float v = value();

        if (const int direction = arrowDirection (key); direction != 0)
            v = Expression::stepped (control, v, direction, shift);
        else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
            v = Expression::limited (control, v + (code == juce::KeyPress::pageUpKey ? 10.0f : -10.0f));
        else if (code == juce::KeyPress::homeKey)
            v = Expression::lowestOf (control);
        else if (code == juce::KeyPress::endKey)
            v = Expression::highestOf (control);
        else if (isResetKey (key))
            v = Expression::defaultOf (control);
        else
            return false;

        card.setAsGesture (control, v);
        return true;
    }

private:
    float designX (const juce::MouseEvent& e) const { return (float) Expression::barArea (bar).getX() + e.position.x; }

    const int bar;
    bool fine = false, resetting = false;
    float lastX = 0.0f;
    /** Where a relative drag has brought the value, before rounding. */
    float position = 0.0f;
};

//==============================================================================
/** The reference A4 box: a drag up or right raises it, the wheel and the arrow keys step it, the
    arrows drawn at its ends step it on a click, and a double-click (or Return) opens a field to
    type a value. */
class ExpressionCard::ReferenceBox : public CardControl
{
public:
    explicit ReferenceBox (ExpressionCard& owner)
        : CardControl (owner, Control::referencePitch,
                       "Drag or turn the wheel, Shift for fine steps; double-click to type a value, Alt-click for 440 Hz")
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    }

    ~ReferenceBox() override
    {
        if (gestureOpen)
            card.attachmentOf (control).endGesture();
    }

    void paint (juce::Graphics& g) override
    {
        if (field == nullptr)
            drawBoxValue (g, Expression::textOf (control, value()), getLocalBounds().toFloat().reduced (70.0f, 0.0f));
        if (hasKeyboardFocus (true))
            drawFocusRing (g, getLocalBounds().toFloat().expanded (10.0f), 26.0f);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isLeftButtonDown())
            return;

        if (e.mods.isAltDown())
        {
            card.setAsGesture (control, Expression::defaultOf (control));
            return;
        }
        if (e.getNumberOfClicks() >= 2)
        {
            startTyping();
            return;
        }

        // The arrows at the ends step the value; anywhere else a drag begins.
        if (const int direction = arrowAt (e.position.x); direction != 0)
        {
            card.setAsGesture (control, Expression::stepped (control, value(), direction, e.mods.isShiftDown()));
            return;
        }
        dragging = true;
        startValue = value();
        travel = 0.0f;
        last = e.position;
        fine = e.mods.isShiftDown();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! dragging)
            return;

        const bool shift = e.mods.isShiftDown();
        if (shift != fine)
        {
            // Switching between plain and fine steps goes on from the value shown.
            fine = shift;
            startValue = value();
            travel = 0.0f;
        }
        travel += (e.position.x - last.x) - (e.position.y - last.y);
        last = e.position;

        const float v = Expression::referenceAfterDrag (startValue, travel, fine);
        if (std::abs (v - value()) < 0.05f)
            return;

        // The gesture begins with the first change, so a click that moves nothing is no gesture.
        auto& attachment = card.attachmentOf (control);
        if (! gestureOpen)
        {
            gestureOpen = true;
            attachment.beginGesture();
        }
        attachment.setValueAsPartOfGesture (v);
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        dragging = false;
        if (gestureOpen)
        {
            gestureOpen = false;
            card.attachmentOf (control).endGesture();
        }
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (dragging)
            return false;
        if (key.getKeyCode() == juce::KeyPress::returnKey)
        {
            startTyping();
            return true;
        }
        if (isResetKey (key))
        {
            card.setAsGesture (control, Expression::defaultOf (control));
            return true;
        }
        if (const int direction = arrowDirection (key); direction != 0)
        {
            card.setAsGesture (control, Expression::stepped (control, value(), direction, key.getModifiers().isShiftDown()));
            return true;
        }
        return false;
    }

    /** Ends typing: the typed value applies when keep is set and it names a number. */
    void finishTyping (bool keep)
    {
        if (field == nullptr)
            return;

        const auto typed = field->getText();
        // The field goes first: taking the value may repaint, and losing focus calls back here.
        auto gone = std::move (field);
        gone->onFocusLost = nullptr;
        gone = nullptr;

        float v = 0.0f;
        if (keep && Expression::parseTyped (control, typed, v))
            card.setAsGesture (control, v);
        // The keys go on working the box the field was typed in.
        if (isShowing() && ! card.isClosing())
            grabKeyboardFocus();
        repaint();
    }

    bool isTyping() const noexcept { return field != nullptr; }

private:
    int arrowAt (float x) const noexcept
    {
        if (x < 70.0f)
            return -1;
        if (x > (float) getWidth() - 70.0f)
            return 1;
        return 0;
    }

    void startTyping()
    {
        if (field != nullptr)
            return;

        field = std::make_unique<juce::TextEditor> ("Reference A4 value");
        field->setTitle ("Reference A4 in Hz");
        field->setFont (uiFont (44.0f, 2));
        field->setJustification (juce::Justification::centred);
        field->setInputRestrictions (8, "0123456789.,");
        field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        field->setColour (juce::TextEditor::focusedOutlineColourId, panel::accent.withAlpha (0.6f));
        field->setColour (juce::TextEditor::textColourId, panel::brightText);
        field->setColour (juce::TextEditor::highlightColourId, panel::accent.withAlpha (0.45f));
        field->setColour (juce::CaretComponent::caretColourId, panel::brightText);
        field->setText (juce::String (value(), 1), false);
        field->setBounds (getLocalBounds().reduced (70, 20));
        field->onReturnKey = [this] { finishTyping (true); };
        field->onEscapeKey = [this] { finishTyping (false); };
        field->onFocusLost = [this] { finishTyping (true); };
        addAndMakeVisible (*field);
        field->selectAll();
        field->grabKeyboardFocus();
        repaint();
    }

    bool fine = false, gestureOpen = false;
    float startValue = 0.0f, travel = 0.0f;
    juce::Point<float> last;
    std::unique_ptr<juce::TextEditor> field;
};

//==============================================================================
/** The MIDI notes box: a click opens the list, the wheel and the arrow keys step the choice. */
class ExpressionCard::MidiBox : public CardControl
{
public:
    explicit MidiBox (ExpressionCard& owner)
        : CardControl (owner, Control::midiNotes, "Click for the list; the wheel and arrow keys step it; double-click for Off", -1)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void paint (juce::Graphics& g) override
    {
        // The chevron's part of the box (its last 92 units) holds no text.
        drawBoxValue (g, Expression::textOf (control, value()), getLocalBounds().toFloat().withTrimmedRight (92.0f));
        if (hasKeyboardFocus (false))
            drawFocusRing (g, getLocalBounds().toFloat().expanded (10.0f), 26.0f);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isLeftButtonDown())
            return;
        if (e.getNumberOfClicks() >= 2 || e.mods.isAltDown())
        {
            card.closeList();
            card.setAsGesture (control, Expression::defaultOf (control));
            return;
        }
        if (card.isListOpen())
            card.closeList();
        else
            card.openList();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const int code = key.getKeyCode();
        if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        {
            card.openList();
            return true;
        }
        if (isResetKey (key))
        {
            card.setAsGesture (control, Expression::defaultOf (control));
            return true;
        }
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
        {
            card.setAsGesture (control, Expression::stepped (control, value(), code == juce::KeyPress::downKey ? 1 : -1, false));
            return true;
        }
        return false;
    }
};

//==============================================================================
/** The MIDI notes list: a glass pane below the box that opens from the top down. */
class ExpressionCard::MidiList : public juce::Component
{
public:
    explicit MidiList (ExpressionCard& owner) : card (owner)
    {
        setTitle ("MIDI notes list");
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void open (double nowMs)
    {
        openedAt = nowMs;
        progress = 0.0f;
        hover = -1;
        setVisible (true);
        toFront (true); // over the Close button, which it may reach down to
        repaint();
    }

    /** Moves the opening on; true while it is not finished. */
    bool advance (double nowMs)
    {
        const auto p = (float) juce::jlimit (0.0, 1.0, (nowMs - openedAt) / listOpeningMs);
        if (p != progress)
        {
            progress = p;
            repaint();
        }
        return progress < 1.0f;
    }

    void paint (juce::Graphics& g) override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        // Eased: fast at first, settling at the end.
        const float shown = h * (1.0f - (1.0f - progress) * (1.0f - progress) * (1.0f - progress));
        juce::Path pane;
        pane.addRoundedRectangle (0.0f, 0.0f, w, shown, 16.0f, 16.0f, false, false, true, true);

        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (pane);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (panel::panelPicture ("xp_list_png"), { 0.0f, 0.0f, w, h });

            const int current = juce::roundToInt (card.valueOf (Control::midiNotes));
            for (int i = 0; i < (int) Expression::midiModes.size(); ++i)
            {
                const auto row = rowArea (i);
                if (i == hover && progress >= 1.0f)
                {
                    const auto box = row.reduced (32.0f, 7.0f);
                    juce::ColourGradient fill (panel::accent.withAlpha (0.1f), box.getX(), box.getCentreY(),
                                               panel::accent.withAlpha (0.1f), box.getRight(), box.getCentreY(), false);
                    fill.addColour (0.5, panel::accent.withAlpha (0.3f));
                    g.setGradientFill (fill);
                    g.fillRoundedRectangle (box, 14.0f);
                    g.setColour (panel::accent.withAlpha (0.55f));
                    g.drawRoundedRectangle (box, 14.0f, 2.0f);
                }
                if (i == current)
                    panel::drawGlowDot (g, { 60.0f, row.getCentreY() }, 9.0f, 1.2f);

                g.setFont (uiFont (34.0f, 2));
                panel::drawEmbossedText (g, Expression::midiModes[(size_t) i], row,
                                         i == hover || i == current ? panel::brightText : juce::Colour (0xeba4dff5),
                                         juce::Justification::centred, 1.0f);
            }
        }

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (pane, juce::PathStrokeType (1.5f));
    }

    void mouseMove (const juce::MouseEvent& e) override { setHover (entryAt (e.position)); }
    void mouseExit (const juce::MouseEvent&) override { setHover (-1); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (const int i = entryAt (e.position); i >= 0)
            choose (i);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const int code = key.getKeyCode();
        const int entries = (int) Expression::midiModes.size();
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
        {
            const int from = hover >= 0 ? hover : juce::roundToInt (card.valueOf (Control::midiNotes));
            setHover (juce::jlimit (0, entries - 1, from + (code == juce::KeyPress::downKey ? 1 : -1)));
            return true;
        }
        if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        {
            choose (hover >= 0 ? hover : juce::roundToInt (card.valueOf (Control::midiNotes)));
            return true;
        }
        if (code == juce::KeyPress::escapeKey)
        {
            card.closeList();
            return true;
        }
        return false;
    }

    int hoveredEntry() const noexcept { return hover; }
    bool isOpening() const noexcept { return isVisible() && progress < 1.0f; }

private:
    juce::Rectangle<float> rowArea (int i) const
    {
        return { 0.0f, (float) (Expression::listTop + Expression::listEntryHeight * i), (float) getWidth(),
                 (float) Expression::listEntryHeight };
    }

    int entryAt (juce::Point<float> p) const
    {
        if (progress < 1.0f)
            return -1;
        for (int i = 0; i < (int) Expression::midiModes.size(); ++i)
            if (rowArea (i).contains (p))
                return i;
        return -1;
    }

    void setHover (int i)
    {
        if (i != hover)
        {
            hover = i;
            repaint();
        }
    }

    void choose (int i)
    {
        card.closeList();
        card.setAsGesture (Control::midiNotes, (float) i);
    }

    ExpressionCard& card;
    double openedAt = 0.0;
    float progress = 1.0f;
    int hover = -1;
};

//==============================================================================
ExpressionCard::ExpressionCard (juce::AudioProcessorValueTreeState& state, std::shared_ptr<Skin> skinToUse, bool isDark)
    : skin (std::move (skinToUse)), dark (isDark)
{
    setWantsKeyboardFocus (true);
    setTitle ("Expression");

    for (int i = 0; i < Expression::numControls; ++i)
    {
        const auto c = (Control) i;
        values[(size_t) i] = Expression::defaultOf (c);
        if (auto* parameter = state.getParameter (Expression::parameterId (c)))
            attachments[(size_t) i] = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, c] (float v) { valueChanged (c, v); }, state.undoManager);
        else
            jassertfalse; // every processor of this plug-in has the five
    }

    for (int b = 0; b < 3; ++b)
    {
        bars[(size_t) b] = std::make_unique<Bar> (*this, b);
        addAndMakeVisible (*bars[(size_t) b]);
    }
    reference = std::make_unique<ReferenceBox> (*this);
    addAndMakeVisible (*reference);
    midiBox = std::make_unique<MidiBox> (*this);
    addAndMakeVisible (*midiBox);
    list = std::make_unique<MidiList> (*this);
    addChildComponent (*list);

    closeButton = std::make_unique<GlassButton> ("Close", false);
    closeButton->setTitle ("Close");
    closeButton->onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (*closeButton);
    setSize (2400, panelHeight);

    // The values as they are now; no one listens yet.
    for (auto& attachment : attachments)
        if (attachment != nullptr)
            attachment->sendInitialUpdate();
}

ExpressionCard::~ExpressionCard()
{
    stopTimer();
    // A value being typed is the user's: it applies as the card goes, with the window that owns
    // the card already on its way out and told nothing.
    onValuesChanged = nullptr;
    onClose = nullptr;
    closing = true;
    reference->finishTyping (true);
}

void ExpressionCard::setEditorBounds (juce::Rectangle<int> editorBounds)
{
    if (editorBounds.getWidth() <= 0)
        return;

    panel::coverEditor (*this, editorBounds, panelHeight);
}

void ExpressionCard::setDark (bool isDark)
{
    if (dark == isDark)
        return;
    dark = isDark;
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
    reference->finishTyping (true);
    closeList();
    setVisible (false);
    screenPicture = {};
}

juce::Rectangle<int> ExpressionCard::onCard (juce::Rectangle<int> cardArea) const noexcept
{
    return cardArea.translated (Expression::cardX, getCardTop());
}

void ExpressionCard::resized()
{
    for (int b = 0; b < 3; ++b)
        bars[(size_t) b]->setBounds (onCard (Expression::barArea (b)));
    reference->setBounds (onCard (Expression::referenceBox));
    midiBox->setBounds (onCard (Expression::midiBox));
    list->setBounds (onCard (Expression::midiList));
    closeButton->setBounds (onCard (Expression::closeButton));
}

bool ExpressionCard::isListOpen() const noexcept
{
    return list->isVisible();
}

bool ExpressionCard::isListOpening() const noexcept { return list->isOpening(); }
int ExpressionCard::hoveredListEntry() const noexcept { return list->isVisible() ? list->hoveredEntry() : -1; }
bool ExpressionCard::isTyping() const noexcept { return reference->isTyping(); }
juce::Component& ExpressionCard::barComponent (int i) const { return *bars[(size_t) juce::jlimit (0, 2, i)]; }
juce::Component& ExpressionCard::referenceComponent() const { return *reference; }
juce::Component& ExpressionCard::midiBoxComponent() const { return *midiBox; }
juce::Component& ExpressionCard::listComponent() const { return *list; }

void ExpressionCard::openList()
{
    if (list->isVisible())
        return;
    list->open (juce::Time::getMillisecondCounterHiRes());
    startTimerHz (60);
}

void ExpressionCard::closeList()
{
    if (! list->isVisible())
        return;
    stopTimer();
    list->setVisible (false);
    if (isVisible() && midiBox->isShowing())
        midiBox->grabKeyboardFocus();
}

void ExpressionCard::timerCallback()
{
    if (! list->advance (juce::Time::getMillisecondCounterHiRes()))
        stopTimer();
}

void ExpressionCard::setAsGesture (Control c, float value)
{
    value = Expression::limited (c, value);
    if (std::abs (value - values[(size_t) c]) < 0.05f)
        return;
    attachmentOf (c).setValueAsCompleteGesture (value);
}

void ExpressionCard::valueChanged (Control c, float value)
{
    values[(size_t) c] = value;

    // Only the control showing the value repaints (the list too, for its lit entry).
    switch (c)
    {
        case Control::referencePitch: reference->describe(); reference->repaint(); break;
        case Control::midiNotes:      midiBox->describe(); midiBox->repaint(); list->repaint(); break;
        case Control::noteHold:
        case Control::amount:
        case Control::humanize:
        {
            auto& bar = *bars[(size_t) c - 1];
            bar.describe();
            bar.repaint();
            break;
        }
    }

    if (onValuesChanged)
        onValuesChanged();
}

void ExpressionCard::mouseDown (const juce::MouseEvent& e)
{
    // A click beside the open list closes the list alone; outside the card, the card.
    if (isListOpen())
    {
        closeList();
        return;
    }

    const auto card = onCard ({ 0, 0, Expression::cardWidth, Expression::cardHeight }).toFloat();
    if (! card.contains (e.position) && onClose)
        onClose();
}

bool ExpressionCard::keyPressed (const juce::KeyPress& key)
{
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
    const int w = juce::jmax (1, juce::roundToInt ((float) (Expression::cardWidth + 2 * Expression::cardShadow) * s));
    const int h = juce::jmax (1, juce::roundToInt ((float) (Expression::cardHeight + 2 * Expression::cardShadow) * s));
    cardImage = juce::Image (juce::Image::ARGB, w, h, false);
    Compositor::resample (picture, cardImage, cardImage.getBounds());
}

juce::Point<int> ExpressionCard::cardOrigin (float s) const noexcept
{
    // On whole pixels, so the picture is copied, not resampled again.
    const auto origin = onCard ({ -Expression::cardShadow, -Expression::cardShadow, 0, 0 }).getPosition().toFloat() * s;
    return { juce::roundToInt (origin.x), juce::roundToInt (origin.y) };
}

const juce::Image& ExpressionCard::screenUnderCard (const juce::Image& screen, const juce::RectangleList<int>& changed, float s)
{
    if (! cardImage.isValid() || ! juce::approximatelyEqual (cardScale, s))
    {
        renderCard (s);
        screenStale = true;
    }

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
            if (a == 0)
                continue;
            auto* rgb = reinterpret_cast<juce::PixelRGB*> (out);
            if (a == 255)
            {
                rgb->setARGB (255, c.getRed(), c.getGreen(), c.getBlue());
                continue;
            }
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

    const float s = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.05f);
    if (! cardImage.isValid() || ! juce::approximatelyEqual (cardScale, s))
        renderCard (s);

    const auto origin = cardOrigin (s).toFloat();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (cardImage, juce::AffineTransform::translation (origin.x, origin.y).scaled (1.0f / s));
}
