// The update tag in the real window: a signed answer from a real server on loopback, real X
// events, and the framework's real browser launch, which finds a stand-in "xdg-open" first on
// PATH and so records the address instead of opening it.
#include "BrowserStandIn.h"
#include "EditorProbe.h"
#include "LocalUpdateServer.h"
#include "MessageLoop.h"
#include "PanelDrawing.h"
#include "PeerInput.h"
#include "RealWindow.h"
#include "UpdateTag.h"
#include "VersionNumbers.h"

#include <gtest/gtest.h>

namespace
{
using Probe = RetunerEditorProbe;
using State = UpdateChecker::State;

const juce::String fullText = juce::String::fromUTF8 ("UPDATE AVAILABLE \xc2\xb7 V1.2 \xc2\xb7 DOWNLOAD");

HitArea* updateTagOf (RetunerEditor& editor)
{
    return Probe::hitAreaTitled (editor, "Update available");
}

/** Waits until the checker has an answer and the window has heard of it. */
bool waitForAnswer (UpdateChecker& checker)
{
    const bool answered = runMessageLoopUntil (
        [&] {
            const auto state = checker.getStatus().state;
            return state != State::idle && state != State::checking;
        },
        10000);
    pumpMessages (100);
    return answered;
}

/** Moves the pointer off every window, so that no hover or tooltip shows in a grab. */
bool parkPointer()
{
    return xdotool ({ "mousemove", "1910", "1190" });
}

/** Every pixel where two pictures of one size differ by more than tolerance in a colour
    channel. */
std::vector<juce::Point<int>> differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    std::vector<juce::Point<int>> differing;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            if (std::abs (ca.getRed() - cb.getRed()) > tolerance || std::abs (ca.getGreen() - cb.getGreen()) > tolerance
                || std::abs (ca.getBlue() - cb.getBlue()) > tolerance)
                differing.push_back ({ x, y });
        }
    return differing;
}

/** Where the grabbed window differs from the editor's cached picture of the design: what the
    live overlays drew. Empty when nothing was drawn over the picture. */
juce::Rectangle<int> overlayInk (RetunerEditor& editor, const juce::Image& grabbed)
{
    juce::Rectangle<int> ink;
    for (const auto p : differingPixels (grabbed, Probe::screenCache (editor), 2))
        ink = ink.isEmpty() ? juce::Rectangle<int> (p.x, p.y, 1, 1) : ink.getUnion ({ p.x, p.y, 1, 1 });
    return ink;
}

class UpdateTagTest : public EditorTest
{
protected:
    /** Opens a window whose processor asks the local server. */
    std::unique_ptr<WatchedEditor> openAskingServer()
    {
        processor->updateChecker = server.makeChecker();
        return openEditor();
    }

    /** A window of the given width on the display, once the server's answer has reached it. */
    std::unique_ptr<WatchedEditor> showAnswered (int width)
    {
        processor->setWindowWidth (width);
        auto editor = openAskingServer();
        const bool answered = waitForAnswer (*processor->updateChecker);
        return answered && showOnDisplay (*editor) ? std::move (editor) : nullptr;
    }

    LocalUpdateServer server;
    BrowserStandIn browser;
};
} // namespace

TEST_F (UpdateTagTest, ShowsForASecureDownloadOnlyAndOpensExactlyThatAddress)
{
    ASSERT_TRUE (server.isRunning());

    struct Case { const char* url; bool shown; };
    const Case cases[] = {
        { "https://velor.invalid/download/velor-1.2.0?os=linux&from=tag#notes", true },
        { "HTTPS://VELOR.INVALID/DOWNLOAD/VELOR-1.2.0", true },
        { "http://velor.invalid/download/velor-1.2.0", false },
    };

    int opened = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        server.answer ("1.2.0", c.url);
        auto editor = openAskingServer(); // a new window asks
        ASSERT_TRUE (waitForAnswer (*processor->updateChecker));
        ASSERT_TRUE (parkPointer());
        ASSERT_TRUE (showOnDisplay (*editor));

        auto* tag = updateTagOf (*editor);
        ASSERT_NE (tag, nullptr);
        EXPECT_EQ (tag->isVisible(), c.shown);

        // What the window shows over its picture: the tag, in the header, or nothing at all.
        const auto ink = overlayInk (*editor, grabWindow (*editor));
        const float k = (float) editor->getWidth() / 2400.0f;
        const auto tagArea = UpdateTag::layoutFor (panel::tagTextWidth (fullText)).drawnArea;
        if (c.shown)
        {
            EXPECT_EQ (Probe::updateTagText (*editor), fullText);
            EXPECT_TRUE ((tagArea * k).getSmallestIntegerContainer().contains (ink)) << ink.toString();
            // From the dot's glow at the left to the last letter at the right.
            EXPECT_LT (ink.getX(), (tagArea.getX() + 40.0f) * k);
            EXPECT_GT (ink.getRight(), (tagArea.getRight() - 40.0f) * k);
        }
        else
        {
            EXPECT_TRUE (ink.isEmpty()) << ink.toString();
        }

        // A real click where the tag is (or would be).
        ASSERT_TRUE (clickAt (*editor, (tagArea * k).getCentre().toInt(), 1));
        if (c.shown)
        {
            ASSERT_TRUE (browser.waitForOpened (++opened));
            EXPECT_EQ (browser.opened()[opened - 1], c.url);
        }
        pumpMessages (400);
        EXPECT_EQ (browser.opened().size(), opened) << "opens once, and only a secure address";

        processor->editorBeingDeleted (editor.get());
    }
}

TEST_F (UpdateTagTest, HitAreaGrowsWithTheVersionAndStaysCentred)
{
    ASSERT_TRUE (parkPointer());
    auto editor = showAnswered (1500);
    ASSERT_NE (editor, nullptr);
    auto* tag = updateTagOf (*editor);
    const float k = 1500.0f / 2400.0f;

    int lastWidth = 0;
    for (const char* version : { "1.2.0", "1.2.3", "10.20.30", "v123456.654321.999999" })
    {
        SCOPED_TRACE (version);
        if (lastWidth > 0) // the window asked for the first one when it opened
        {
            server.answer (version, "https://velor.invalid/download");
            processor->updateChecker->requestCheck (true);
        }
        ASSERT_TRUE (runMessageLoopUntil (
            [&] { return tag->isVisible() && Probe::updateTagText (*editor).contains (formatVersion (version).toUpperCase()); },
            10000));

        const auto bounds = tag->getBounds();
        EXPECT_GT (bounds.getWidth(), lastWidth);
        lastWidth = bounds.getWidth();
        EXPECT_NEAR (bounds.toFloat().getCentreX() / k, 1296.0f, 1.0f / k);
        EXPECT_EQ (bounds.getY(), (int) std::floor (79.0f * k));
        EXPECT_EQ (bounds.getBottom(), (int) std::ceil (143.0f * k));

        // The window repainted what the tag covers now, also beyond the header's region: on the
        // screen it reaches from its glow to its last letter.
        pumpMessages (100);
        const auto ink = overlayInk (*editor, grabWindow (*editor));
        const auto drawn = UpdateTag::layoutFor (panel::tagTextWidth (Probe::updateTagText (*editor))).drawnArea * k;
        EXPECT_LT (ink.getX(), drawn.getX() + 40.0f * k) << ink.toString();
        EXPECT_GT (ink.getRight(), drawn.getRight() - 40.0f * k) << ink.toString();
    }

    // The whole area takes clicks, to its very ends, and nothing beside it does.
    const int middle = tag->getBounds().getCentreY();
    ASSERT_TRUE (clickAt (*editor, { tag->getX() + 1, middle }, 1));
    ASSERT_TRUE (clickAt (*editor, { tag->getRight() - 2, middle }, 1));
    ASSERT_TRUE (browser.waitForOpened (2));
    ASSERT_TRUE (clickAt (*editor, { tag->getX() - 3, middle }, 1));
    pumpMessages (400);
    EXPECT_EQ (browser.opened().size(), 2);

    processor->editorBeingDeleted (editor.get());
}

TEST_F (UpdateTagTest, HoverBrightensOnlyTheText)
{
    auto editor = showAnswered (1500);
    ASSERT_NE (editor, nullptr);
    auto* tag = updateTagOf (*editor);
    ASSERT_TRUE (tag->isVisible());

    const auto pointAt = [&] (juce::Point<int> p) {
        return xdotool ({ "mousemove", "--window", windowId (*editor), juce::String (p.x), juce::String (p.y) });
    };
    // The window's own painting, without its children: the tooltip that shows after a while on
    // the tag is a child of the window and has no place in the comparison.
    const auto paintedWindow = [&] {
        pumpMessages (150);
        return editor->createComponentSnapshot (editor->getLocalBounds(), false);
    };

    ASSERT_TRUE (parkPointer());
    const auto away = paintedWindow();
    ASSERT_TRUE (pointAt (tag->getBounds().getCentre()));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tag->isMouseOver(); }));
    const auto over = paintedWindow();

    const float k = 1500.0f / 2400.0f;
    const auto geometry = UpdateTag::layoutFor (panel::tagTextWidth (fullText));
    // The text's box, with its embossed copies 1.5 units above and below and the edge pixels.
    const auto textArea = (geometry.text.expanded (0.0f, 1.5f) * k).getSmallestIntegerContainer().expanded (1);

    const auto changed = differingPixels (away, over, 0);
    int brighter = 0, outside = 0;
    for (const auto p : changed)
    {
        brighter += over.getPixelAt (p.x, p.y).getPerceivedBrightness() > away.getPixelAt (p.x, p.y).getPerceivedBrightness();
        outside += textArea.contains (p) ? 0 : 1;
    }

    EXPECT_GT (changed.size(), 200u) << "the text changes colour";
    EXPECT_EQ (outside, 0) << "nothing but the text changes: the dot and its glow stay";
    EXPECT_GT (brighter, (int) changed.size() * 9 / 10) << "and gets brighter";

    // And back on leaving.
    ASSERT_TRUE (parkPointer());
    EXPECT_TRUE (differingPixels (paintedWindow(), away, 0).empty());

    processor->editorBeingDeleted (editor.get());
}

TEST_F (UpdateTagTest, AClickAsksTheCheckerAgainBeforeOpeningAnything)
{
    auto editor = showAnswered (750);
    ASSERT_NE (editor, nullptr);
    auto* tag = updateTagOf (*editor);
    ASSERT_TRUE (tag->isVisible());

    // Another window's panel starts a check; the tag has not heard of it yet when the click comes.
    server.server.holdAnswers (true);
    processor->updateChecker->requestCheck (true);
    ASSERT_EQ (processor->updateChecker->getStatus().state, State::checking);
    ASSERT_TRUE (tag->isVisible());
    PeerInput mouse (*editor);
    mouse.click (tag->getBounds().getCentre().toFloat());
    pumpMessages (400);
    EXPECT_TRUE (browser.opened().isEmpty());
    EXPECT_FALSE (tag->isVisible()) << "hidden while the check runs";
    EXPECT_TRUE (overlayInk (*editor, grabWindow (*editor)).isEmpty()) << "and gone from the screen";

    server.server.holdAnswers (false);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return tag->isVisible(); }, 10000)) << "back with the answer";

    processor->editorBeingDeleted (editor.get());
}
