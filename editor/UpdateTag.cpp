// The update tag: a glowing line at the top of the window while a newer release can be
// downloaded. It is no part of the design image: paint draws it over the cached picture, and an
// invisible HitArea over it takes the click. What it reads and when it shows are the info
// panel's version tag's rules, so the two never disagree.
#include "UpdateTag.h"

#include "DesignSpace.h"
#include "OpenInBrowser.h"
#include "PanelDrawing.h"
#include "RetunerEditor.h"
#include "VersionTag.h"

namespace UpdateTag
{
Geometry layoutFor (int textWidth) noexcept
{
    // The text starts 25 units right of the tag's centre line minus half its width, and the dot
    // with its margin takes 74 units before it, the margin 24 after it: the hit area's centre
    // stays at 1296 whatever the width.
    const auto w = (float) juce::jmax (0, textWidth);
    const float x = 1321.0f - w / 2.0f;

    // 8 units beyond the measured width keep the last letter's spacing inside the text's box;
    // the dot's glow (radius 39 around y 111) reaches 7 units above and below the hit area.
    const juce::Rectangle<float> hitArea { x - 74.0f, 79.0f, w + 98.0f, 64.0f };
    return { { x, 89.0f, w + 8.0f, 44.0f }, { x - 35.0f, 111.0f }, hitArea, hitArea.expanded (0.0f, 7.0f) };
}
} // namespace UpdateTag

void RetunerEditor::refreshUpdateTag (bool repaintHeader)
{
    const auto status = updateChecker->getStatus();
    const bool wasShown = updateTag.isVisible();
    const auto before = UpdateTag::layoutFor (updateTagTextWidth).drawnArea;

    updateTag.setVisible (offersDownload (status));
    updateTagText = updateAvailableText (status.latestVersion);
    updateTagTextWidth = panel::tagTextWidth (updateTagText);
    layoutUpdateTag();

    if (repaintHeader)
    {
        // A long version carries the tag past the header region; what the tag drew before and
        // draws now is repainted with it, so that no part of an old tag stays on the screen.
        const float k = scale();
        auto area = DesignSpace::touchedPixels (UpdateTag::headerRegion, k, 1);
        const auto include = [&] (bool shown, juce::Rectangle<float> drawn) {
            if (shown)
                area = area.getUnion (DesignSpace::touchedPixels (drawn, k, 1));
        };

        include (wasShown, before);
        include (updateTag.isVisible(), UpdateTag::layoutFor (updateTagTextWidth).drawnArea);
        repaint (area);
    }
}

void RetunerEditor::layoutUpdateTag()
{
    const auto hitArea = UpdateTag::layoutFor (updateTagTextWidth).hitArea;
    updateTag.setBounds (DesignSpace::touchedPixels (hitArea, scale(), 0));
}

void RetunerEditor::drawUpdateTag (juce::Graphics& g)
{
    if (! updateTag.isVisible())
        return;

    const auto tag = UpdateTag::layoutFor (updateTagTextWidth);

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (scale()));

    // A level above 1 gives the dot of radius 15 its wide glow (radius 39); neither changes
    // under the pointer, only the text brightens.
    panel::drawGlowDot (g, tag.dot, 15.0f, 1.2f);

    const auto colour = updateTag.isMouseOver() ? panel::brightText : panel::paleText.withAlpha (0.9f);
    g.setFont (panel::tagFont());
    panel::drawEmbossedText (g, updateTagText, tag.text, colour, juce::Justification::centredLeft, 1.0f);
}

void RetunerEditor::openDownloadPage()
{
    // The tag may be older than the checker's state (a check started elsewhere has not been
    // broadcast yet): only what the checker says now is opened.
    const auto status = updateChecker->getStatus();

    if (offersDownload (status))
        openInBrowser (status.downloadUrl);
}
