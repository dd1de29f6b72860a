#include "ChoiceList.h"

#include "ExpressionCard.h"
#include "PanelDrawing.h"
#include "UiFont.h"

namespace
{
/** How long a list takes to open, ms. */
constexpr double listOpeningMs = 160.0;
} // namespace

ChoiceList::ChoiceList (ExpressionCard& owner, Expression::Control which, const char* pictureName)
    : card (owner), control (which), picture (pictureName)
{
    setTitle (juce::String (Expression::nameOf (which)) + " list");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChoiceList::open (double nowMs)
{
    openedAt = nowMs;
    progress = 0.0f;
    hover = -1;
    setVisible (true);
    toFront (true); // over the Close button, which it may reach down to
    repaint();
}

bool ChoiceList::advance (double nowMs)
{
    const auto p = (float) juce::jlimit (0.0, 1.0, (nowMs - openedAt) / listOpeningMs);
    if (p != progress)
    {
        progress = p;
        repaint();
    }
    return progress < 1.0f;
}

void ChoiceList::paint (juce::Graphics& g)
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
        g.drawImage (panel::panelPicture (picture), { 0.0f, 0.0f, w, h });

        const int current = juce::roundToInt (card.valueOf (control));
        for (int i = 0; i < Expression::numChoices (control); ++i)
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
            panel::drawEmbossedText (g, Expression::textOf (control, (float) i), row,
                                     i == hover || i == current ? panel::brightText : juce::Colour (0xeba4dff5),
                                     juce::Justification::centred, 1.0f);
        }
    }

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (pane, juce::PathStrokeType (1.5f));
}

void ChoiceList::mouseMove (const juce::MouseEvent& e) { setHover (entryAt (e.position)); }

void ChoiceList::mouseExit (const juce::MouseEvent&) { setHover (-1); }

void ChoiceList::mouseDown (const juce::MouseEvent& e)
{
    if (const int i = entryAt (e.position); i >= 0)
        choose (i);
}

bool ChoiceList::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const int entries = Expression::numChoices (control);
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
    {
        const int from = hover >= 0 ? hover : juce::roundToInt (card.valueOf (control));
        setHover (juce::jlimit (0, entries - 1, from + (code == juce::KeyPress::downKey ? 1 : -1)));
        return true;
    }
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        choose (hover >= 0 ? hover : juce::roundToInt (card.valueOf (control)));
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        card.closeList();
        return true;
    }
    return false;
}

juce::Rectangle<float> ChoiceList::rowArea (int i) const
{
    return { 0.0f, (float) (Expression::listTop + Expression::listEntryHeight * i), (float) getWidth(),
             (float) Expression::listEntryHeight };
}

int ChoiceList::entryAt (juce::Point<float> p) const
{
    if (progress < 1.0f)
        return -1;
    for (int i = 0; i < Expression::numChoices (control); ++i)
        if (rowArea (i).contains (p))
            return i;
    return -1;
}

void ChoiceList::setHover (int i)
{
    if (i != hover)
    {
        hover = i;
        repaint();
    }
}

void ChoiceList::choose (int i)
{
    card.closeList();
    card.setAsGesture (control, (float) i);
}

