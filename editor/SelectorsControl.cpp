/*
 * Ties three clickable areas on the host window to three choice parameters and to at most one open
 * GlassMenu list. Each parameter change reaches choiceChanged through a ParameterAttachment, which
 * stores the clamped index in selection and invalidates that selector's face; composeFaces later
 * blends the picture for each stored index. A click toggles a list, and a pick from it goes
 * through chosen: a different entry sets the parameter as one gesture, while selectors 1 or 2
 * picked again at their value in force reset the notes. The host's timer calls step to carry the
 * list's opening on, and isMoving and coveredArea report on it.
 */
#include "SelectorsControl.h"

#include "Compositor.h"
#include "ControlHost.h"
#include "DesignSpace.h"
#include "GlassMenu.h"
#include "ImageSet.h"
#include "RetunerProcessor.h"
#include "Selectors.h"

SelectorsControl::SelectorsControl (ControlHost& owner, RetunerProcessor& processorToEdit)
    : host (owner), processor (processorToEdit)
{
    auto& parameters = processor.valueTreeState;
    for (int j = 0; j < 3; ++j)
    {
        const auto& selector = Selectors::all()[(size_t) j];
        auto& area = selectors[(size_t) j];
        area.setTitle (selector.title);
        area.onClick = [this, j] { toggleList (j); };
        host.window().addAndMakeVisible (area);

        if (auto* parameter = parameters.getParameter (selector.parameterId))
        {
            attachments[(size_t) j] = std::make_unique<juce::ParameterAttachment> (
                *parameter, [this, j] (float value) { choiceChanged (j, value); });
            // Calls choiceChanged at once with the parameter's current value, so selection follows
            // the parameter from the start rather than keeping its defaults.
            attachments[(size_t) j]->sendInitialUpdate();
        }
    }
}

SelectorsControl::~SelectorsControl() = default;

void SelectorsControl::layOut (float scale)
{
    for (int j = 0; j < 3; ++j)
        selectors[(size_t) j].setBounds (DesignSpace::place (Selectors::all()[(size_t) j].anchor, scale));
    if (openMenu != nullptr)
        openMenu->setBounds (host.window().getLocalBounds());
}

void SelectorsControl::choiceChanged (int selector, float value)
{
    // The value arrives as a choice index; with 3 entries, 2.6 rounds to 3 and is clamped to 2.
    const int index = juce::jlimit (0, Selectors::entryCount (selector) - 1, juce::roundToInt (value));
    // An unchanged index needs no repaint.
    if (index == selection[(size_t) selector])
        return;

    selection[(size_t) selector] = index;
    host.invalidateDesign (Selectors::faceArea (selector, host.isDark()));
}

void SelectorsControl::toggleList (int selector)
{
    if (openMenu != nullptr)
    {
        // A click on the face of the list that is open closes it. A list already closing (hidden,
        // its deletion queued) is only cleared away: the click opens a new one.
        const bool sameAndShowing = openMenu->getSelector() == selector && openMenu->isVisible();
        closeList();
        if (sameAndShowing)
            return;
    }

    auto& window = host.window();
    openMenu = std::make_unique<GlassMenu> (host, selector, selection[(size_t) selector]);
    // inForce is captured when the list opens, so chosen compares against the choice shown at that
    // moment even if the parameter moves while the list is open.
    openMenu->onChoose = [this, selector, inForce = selection[(size_t) selector]] (int index) {
        chosen (selector, index, inForce);
    };
    // Deleted on the message loop's next turn after it closed; a list that exists still belongs here.
    openMenu->onClosed = [this] { closeList(); };
    openMenu->setBounds (window.getLocalBounds());
    openMenu->prepareImages (host.scale() * juce::Component::getApproximateScaleFactorForComponent (&window));
    // From when the pictures are ready, so the whole opening is seen.
    openMenu->startOpening (juce::Time::getMillisecondCounterHiRes());
    window.addAndMakeVisible (*openMenu);
    // Focus is taken only when the window is actually on screen.
    if (openMenu->isShowing())
        openMenu->grabKeyboardFocus();
}

void SelectorsControl::chosen (int selector, int index, int inForce)
{
    const RetunerProcessor::EditInWindow edit (processor);
    if (index != inForce)
    {
        if (auto& attachment = attachments[(size_t) selector])
            attachment->setValueAsCompleteGesture ((float) index);
    }
    else if (selector == 1 || selector == 2)
    {
        // The key or scale in force, picked again: back to its notes.
        processor.resetNotesToScale();
    }
}

void SelectorsControl::closeList()
{
    openMenu.reset();
}

void SelectorsControl::step (double nowMs)
{
    if (openMenu != nullptr)
        openMenu->advanceOpening (nowMs);
}

bool SelectorsControl::isMoving() const noexcept
{
    return openMenu != nullptr && openMenu->isOpening();
}

juce::Rectangle<int> SelectorsControl::coveredArea() const
{
    return openMenu != nullptr ? openMenu->coveredArea() : juce::Rectangle<int>();
}

void SelectorsControl::composeFaces (juce::Image::BitmapData& design, juce::Rectangle<int> region) const
{
    const auto& pictures = host.pictures();
    for (int j = 0; j < (int) Selectors::all().size(); ++j)
    {
        const auto& faces = pictures.faces[j];
        const auto index = (size_t) selection[(size_t) j];
        // A selection with no picture at that index draws nothing for that selector.
        if (index < faces.size())
            Compositor::blendOver (design, faces[index], Selectors::faceArea (j, host.isDark()), region);
    }
}
