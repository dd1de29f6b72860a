// panel_preview: draws the info panel with the plug-in's own code over each skin's plate, in
// every state of its version tag, and the expression card with its settings away from their
// defaults, and writes the pictures as PNG files for review (and those the user manual shows).
// It needs no display and no network.
//
//     panel_preview --out DIR [--width PIXELS]
#include "ExpressionCard.h"
#include "ImageSet.h"
#include "InfoPanel.h"
#include "RetunerProcessor.h"
#include "Skin.h"
#include "LookSetting.h"
#include "UpdateChecker.h"

#include <iostream>

namespace
{
/** Stands in for the editor: the skin's plate with the panel laid over it. */
class PreviewWindow : public juce::Component
{
public:
    PreviewWindow (const juce::Image& plateToShow, UpdateChecker& checker)
        : plate (plateToShow), panel (checker)
    {
        panel.setAlwaysOnTop (true);
        addChildComponent (panel);
    }

    void paint (juce::Graphics& g) override
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (plate, getLocalBounds().toFloat());
    }

    void resized() override { panel.setEditorBounds (getLocalBounds()); }

    const juce::Image plate;
    InfoPanel panel;
};

/** The skin's plate with the expression card laid over it. */
class CardPreviewWindow : public juce::Component
{
public:
    CardPreviewWindow (const juce::Image& plateToShow, juce::AudioProcessorValueTreeState& state, bool dark)
        : plate (plateToShow), card (state, getSharedSkin(), dark)
    {
        card.setAlwaysOnTop (true);
        addChildComponent (card);
    }

    /** The plate, then the dimmed window and the card's picture as the window draws them under
        the card's controls. */
    void paint (juce::Graphics& g) override
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (plate, getLocalBounds().toFloat());
        g.addTransform (card.getTransform());
        card.drawOver (g);
    }

    void resized() override { card.setEditorBounds (getLocalBounds()); }

    const juce::Image plate;
    ExpressionCard card;
};

struct TagState
{
    const char* name;
    UpdateStatus status;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::File outFolder;
    int width = 1200;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);

        if (option == "--out")
            outFolder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--width")
            width = juce::jlimit (450, 2400, value.getIntValue());
    }

    if (outFolder == juce::File() || ! outFolder.createDirectory())
    {
        std::cerr << "usage: panel_preview --out DIR [--width PIXELS]" << std::endl;
        return 2;
    }

    using State = UpdateChecker::State;
    const TagState states[] = {
        { "idle", { State::idle, {}, {} } },
        { "checking", { State::checking, {}, {} } },
        { "uptodate", { State::upToDate, "1.1.0", "https://example.com/velor" } },
        { "available", { State::updateAvailable, "1.2.0", "https://example.com/velor-1.2.0" } },
        { "failed", { State::checkFailed, {}, {} } },
    };

    // A checker without a server never asks and never changes, so the states set below hold.
    UpdateChecker checker (UpdateChecker::Settings {});
    const auto lookSetting = getSharedLookSetting();

    for (const bool dark : { false, true })
    {
        const auto plate = loadSkinPicture (dark ? "d_plate_png" : "plate_png");
        lookSetting->dark = dark;   // shown by the switch; not written to the settings file

        for (const auto& state : states)
        {
            PreviewWindow window (plate, checker);
            window.setSize (width, juce::roundToInt ((double) plate.getHeight() * width / plate.getWidth()));
            window.panel.show();

            for (auto* child : window.panel.getChildren())
                if (auto* tag = dynamic_cast<VersionTag*> (child))
                    tag->setStatus (state.status);

            window.panel.resized();   // the tag's width follows its text

            const juce::String skin (dark ? "dark" : "light");
            const juce::String name = "panel-" + skin + "-" + state.name;
            bool written = writePng (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f),
                                     outFolder.getChildFile (name + ".png"));

            // The manual shows the dark skin with an update and the light one up to date; the
            // high-resolution copy shows the card on a display with two pixels per point.
            if ((dark && state.status.state == State::updateAvailable) || (! dark && state.status.state == State::upToDate))
            {
                written = written && writePng (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f),
                                               outFolder.getChildFile ("panel-" + skin + ".png"));
                written = written && writePng (window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f),
                                               outFolder.getChildFile ("panel-" + skin + "@2x.png"));
            }

            if (! written)
            {
                std::cerr << "panel_preview: cannot write into " << outFolder.getFullPathName() << std::endl;
                return 1;
            }
        }
    }

    // The expression card, every setting away from its default, in both skins.
    RetunerProcessor processor;
    const auto set = [&processor] (const char* id, float value) {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("referencePitch", 442.0f);
    set ("noteHold", 25.0f);
    set ("correctionAmount", 80.0f);
    set ("humanize", 35.0f);
    set ("midiNotes", 1.0f);

    for (const bool dark : { false, true })
    {
        const auto plate = loadSkinPicture (dark ? "d_plate_png" : "plate_png");
        CardPreviewWindow window (plate, processor.valueTreeState, dark);
        window.setSize (width, juce::roundToInt ((double) plate.getHeight() * width / plate.getWidth()));
        window.card.show();

        const juce::String name = juce::String ("expression-") + (dark ? "dark" : "light");
        if (! writePng (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), outFolder.getChildFile (name + ".png"))
            || ! writePng (window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f),
                           outFolder.getChildFile (name + "@2x.png")))
        {
            std::cerr << "panel_preview: cannot write into " << outFolder.getFullPathName() << std::endl;
            return 1;
        }
    }

    return 0;
}
