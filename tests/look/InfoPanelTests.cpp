// The info panel in a real window on the (virtual) display, driven by mouse events through the
// window's peer, talking to a real update server on loopback and opening links through the
// real browser launch, which finds a stand-in "xdg-open" first on PATH.
#include "InfoPanel.h"

#include "BrowserStandIn.h"
#include "HostDisplay.h"
#include "LoopbackServer.h"
#include "MessageLoop.h"
#include "OpenInBrowser.h"
#include "PeerInput.h"
#include "SettingsSandbox.h"
#include "SignedUpdateAnswers.h"
#include "UserManual.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace
{
using State = UpdateChecker::State;

constexpr int lightHeight = 1792, darkHeight = 1628;

/** Stands in for the editor: a window of the editor's size and aspect that owns the panel,
    hides it on close and lays it over itself on every resize, as the editor does. */
class EditorWindow : public juce::Component
{
public:
    EditorWindow (UpdateChecker& checker, int width, int designHeight, int x = 40)
        : panel (checker), height (designHeight)
    {
        panel.onClose = [this] { panel.setVisible (false); };
        panel.setAlwaysOnTop (true);
        addChildComponent (panel);
        setOpaque (true);
        setWidth (width);
        setTopLeftPosition (x, 40);
        addToDesktop (0);
        setVisible (true);
    }

    ~EditorWindow() override { removeFromDesktop(); }

    /** Resizes at the skin's aspect, as the editor's constrainer does. */
    void setWidth (int width) { setSize (width, juce::roundToInt ((double) height * width / 2400.0)); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff808080)); }
    void resized() override { panel.setEditorBounds (getLocalBounds()); }

    /** A point given in design units, in this window's coordinates. */
    juce::Point<float> at (float x, float y) const { return { x * (float) getWidth() / 2400.0f, y * (float) getWidth() / 2400.0f }; }

    /** The centre of one of the panel's controls, in this window's coordinates. */
    juce::Point<float> centreOf (const juce::Component& c) const
    {
        return getLocalPoint (&c, c.getLocalBounds().toFloat().getCentre());
    }

    template <typename Type>
    Type& child (const char* name)
    {
        for (auto* c : panel.getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (c))
                    return *typed;

        throw std::runtime_error (std::string ("no child named ") + name);
    }

    InfoPanel panel;
    const int height;
};

/** Lets the window system and the framework's repaint timer catch up. */
void settle (int milliseconds = 80)
{
    pumpMessages (milliseconds);
}

/** The colour at a point of a control, as the whole window shows it on a display with two
    pixels per point (fine enough to land within a quarter of a design unit at half size). */
juce::Colour pixelOf (EditorWindow& window, const juce::Component& c, juce::Point<float> local)
{
    const auto snapshot = window.createComponentSnapshot (window.getLocalBounds(), true, 2.0f);
    const auto p = (window.getLocalPoint (&c, local) * 2.0f).toInt();
    return snapshot.getPixelAt (p.x, p.y);
}

/** The glow dot drawn before the tag's text: none, dim or bright, judged at its centre, where
    only the dot is white-hot (the tag's text is a pale blue). */
enum class Dot { none, dim, bright };

Dot dotOf (EditorWindow& window, const juce::Component& tag)
{
    const auto c = pixelOf (window, tag, { 37.0f, (float) tag.getHeight() / 2.0f });
    const bool neutral = (float) c.getRed() > 0.8f * (float) c.getBlue();

    if (! neutral || c.getBrightness() < 0.35f)
        return Dot::none;

    return c.getBrightness() > 0.85f ? Dot::bright : Dot::dim;
}

void PrintTo (Dot d, std::ostream* os)
{
    *os << (d == Dot::none ? "none" : d == Dot::dim ? "dim" : "bright");
}

class InfoPanelTest : public SettingsSandbox
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display: run it through ctest, which starts a virtual one";

        tolerateXErrors();
    }
};
} // namespace

//==============================================================================
TEST_F (InfoPanelTest, ClicksOutsideTheCardCloseItAndInsideDoNot)
{
    auto checker = makeChecker ("");

    struct Skin { const char* name; int designHeight; int cardTop; };
    const Skin skins[] = { { "light", lightHeight, 446 }, { "dark", darkHeight, 364 } };

    for (const auto& skin : skins)
    {
        SCOPED_TRACE (skin.name);
        // Half size: every design unit is half a pixel, so the edges are hit exactly.
        EditorWindow window (*checker, 1200, skin.designHeight);
        EXPECT_EQ (window.panel.getCardTop(), skin.cardTop);

        const float top = (float) skin.cardTop, middle = top + 450.0f;
        struct Click { float x, y; bool closes; };
        const Click clicks[] = {
            { 429.0f, middle, true },  { 430.0f, middle, false },   { 1969.0f, middle, false },
            { 1970.0f, middle, true }, { 1000.0f, top - 1.0f, true }, { 1000.0f, top, false },
            { 1000.0f, top + 899.0f, false }, { 1000.0f, top + 900.0f, true }, { 40.0f, 40.0f, true },
        };

        PeerInput mouse (window);

        for (const auto& c : clicks)
        {
            SCOPED_TRACE (testing::Message() << "click at design (" << c.x << ", " << c.y << ")");
            window.panel.show();
            ASSERT_TRUE (window.panel.isVisible());
            mouse.click (window.at (c.x, c.y));
            EXPECT_EQ (window.panel.isVisible(), ! c.closes);
        }

        window.panel.show();
        mouse.click (window.centreOf (window.child<GlassButton> ("Close")));
        EXPECT_FALSE (window.panel.isVisible()) << "the Close button";
    }
}

TEST_F (InfoPanelTest, VersionTagShowsEachStateOfTheCheckAndActsOnlyWhereItCan)
{
    LoopbackServer server;
    ASSERT_NE (server.port(), 0);
    BrowserStandIn browser;
    const juce::String download = "https://example.com/download/velor-1.2.0?from=panel&os=linux";

    std::atomic<juce::int64> nowMs { 100000000 };
    auto checker = makeChecker (server.address(), [&] { return nowMs.load(); });
    EditorWindow window (*checker, 1200, lightHeight);
    PeerInput mouse (window);
    auto& tag = window.child<VersionTag> ("version");

    const auto waitForState = [&] (State s) {
        return runMessageLoopUntil ([&] { return tag.getState() == s; }, 10000);
    };
    const auto expectTag = [&] (const char* text, Dot dot, juce::MouseCursor::StandardCursorType cursor) {
        settle();
        EXPECT_EQ (tag.getTitle(), juce::String::fromUTF8 (text));
        EXPECT_EQ (tag.getDisplayText(), juce::String::fromUTF8 (text));
        EXPECT_EQ (dotOf (window, tag), dot);
        EXPECT_TRUE (tag.getMouseCursor() == cursor);
        EXPECT_EQ (tag.getRight(), 1894) << "the tag keeps its right edge whatever it reads";
    };

    {
        SCOPED_TRACE ("idle");
        window.panel.setVisible (true);   // shown without asking, to see the state before any check
        expectTag ("V1.1", Dot::none, juce::MouseCursor::NormalCursor);
    }

    {
        SCOPED_TRACE ("checking");
        server.setRoute ("/api/version", { 200, signedAnswer ("1.1.0", "https://example.com/velor"), {} });
        server.holdAnswers (true);
        window.panel.show();
        ASSERT_TRUE (waitForState (State::checking));
        expectTag ("CHECKING FOR UPDATES\xe2\x80\xa6", Dot::none, juce::MouseCursor::NormalCursor);

        mouse.click (window.centreOf (tag));
        settle();
        EXPECT_EQ (checker->getStatus().state, State::checking) << "a click while checking does nothing";
    }

    {
        SCOPED_TRACE ("up to date");
        server.holdAnswers (false);
        ASSERT_TRUE (waitForState (State::upToDate));
        expectTag ("UP TO DATE \xc2\xb7 V1.1", Dot::dim, juce::MouseCursor::NormalCursor);

        const int requests = server.requestCount();
        mouse.click (window.centreOf (tag));
        settle (200);
        EXPECT_EQ (server.requestCount(), requests) << "a click when up to date asks nothing";
    }

    {
        SCOPED_TRACE ("update available");
        server.setRoute ("/api/version", { 200, signedAnswer ("1.2.0", download), {} });
        nowMs += 3600000;
        window.panel.show();
        ASSERT_TRUE (waitForState (State::updateAvailable));
        expectTag ("UPDATE AVAILABLE \xc2\xb7 V1.2 \xc2\xb7 DOWNLOAD", Dot::bright,
                   juce::MouseCursor::PointingHandCursor);

        mouse.click (window.centreOf (tag));
        ASSERT_TRUE (browser.waitForOpened (1));
        EXPECT_EQ (browser.opened().joinIntoString ("\n"), download);
    }

    {
        SCOPED_TRACE ("check failed");
        server.setRoute ("/api/version", { 500, "", {} });
        nowMs += 3600000;
        window.panel.show();
        ASSERT_TRUE (waitForState (State::checkFailed));
        expectTag ("COULDN'T CHECK FOR UPDATES \xc2\xb7 V1.1", Dot::none, juce::MouseCursor::PointingHandCursor);

        // A click retries, but not sooner than a second after the failure.
        const int requests = server.requestCount();
        nowMs += 999;
        mouse.click (window.centreOf (tag));
        settle (200);
        EXPECT_EQ (server.requestCount(), requests) << "999 ms after the failure";
        EXPECT_EQ (tag.getState(), State::checkFailed);

        nowMs += 1;
        mouse.click (window.centreOf (tag));
        EXPECT_EQ (checker->getStatus().state, State::checking) << "1000 ms after the failure";
        ASSERT_TRUE (runMessageLoopUntil ([&] { return server.requestCount() == requests + 1; }, 5000));
        EXPECT_TRUE (waitForState (State::checkFailed));
    }

    settle (200);
    EXPECT_EQ (browser.opened().joinIntoString ("\n"), download) << "only the download click opened anything";
}

TEST_F (InfoPanelTest, ManualLinkOpensTheShippedManualOnAClickOnly)
{
    BrowserStandIn browser;
    auto checker = makeChecker ("");
    EditorWindow window (*checker, 1200, lightHeight);
    window.panel.show();
    settle();

    PeerInput mouse (window);
    auto& link = window.child<ManualLink> ("manual");
    EXPECT_EQ (link.getTitle(), "User manual");
    EXPECT_TRUE (link.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    // Pressed on the link, released outside it: nothing opens.
    mouse.move (window.centreOf (link));
    mouse.press (window.centreOf (link));
    mouse.drag (window.at (1200.0f, 700.0f));
    mouse.release (window.at (1200.0f, 700.0f));
    settle (300);
    EXPECT_TRUE (browser.opened().isEmpty());
    EXPECT_TRUE (window.panel.isVisible());

    // This test program stands where the standalone app would: the manual lies beside it. A
    // slow click counts as much as a quick one.
    mouse.move (window.centreOf (link));
    mouse.press (window.centreOf (link));
    mouse.hold (800);
    mouse.release (window.centreOf (link));
    ASSERT_TRUE (browser.waitForOpened (1));
    const auto manual = juce::File ("/proc/self/exe").getLinkedTarget().getSiblingFile ("velor-user-manual.pdf");
    EXPECT_EQ (browser.opened().joinIntoString ("\n"), juce::URL (manual).toString (false));
    EXPECT_TRUE (manual.existsAsFile()) << "the build puts the manual beside the program";
}

TEST_F (InfoPanelTest, DarkModeSwitchWritesTheSettingAndEveryPanelFollows)
{
    auto checker = makeChecker ("");
    EditorWindow first (*checker, 900, lightHeight, 40);
    EditorWindow second (*checker, 700, lightHeight, 1000);
    first.panel.show();
    second.panel.show();
    settle();

    auto& firstSwitch = first.child<LookSwitch> ("look");
    auto& secondSwitch = second.child<LookSwitch> ("look");
    EXPECT_EQ (firstSwitch.getTitle(), "Dark mode: off");

    struct Step { EditorWindow& window; LookSwitch& clicked; const char* file; const char* title; };
    const Step steps[] = { { first, firstSwitch, "dark", "Dark mode: on" },
                           { second, secondSwitch, "light", "Dark mode: off" } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.file);
        PeerInput mouse (step.window);
        mouse.click (step.window.centreOf (step.clicked));

        EXPECT_EQ (lookFile().loadFileAsString(), step.file);
        EXPECT_TRUE (runMessageLoopUntil ([&] {
            return firstSwitch.getTitle() == step.title && secondSwitch.getTitle() == step.title;
        }));
        EXPECT_TRUE (first.panel.isVisible() && second.panel.isVisible()) << "the switch is inside the card";
    }
}

TEST_F (InfoPanelTest, CardIsDrawnOncePerScaleAndAgainOnlyAfterTheScaleHoldsStill)
{
    auto checker = makeChecker ("");
    EditorWindow window (*checker, 1200, lightHeight);
    window.panel.show();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.panel.getCardRenderCount() == 1; }));

    // Hovering and repainting reuse the drawn card.
    PeerInput mouse (window);
    mouse.move (window.centreOf (window.child<ManualLink> ("manual")));
    mouse.move (window.centreOf (window.child<GlassButton> ("Close")));
    window.repaint();
    settle (300);
    EXPECT_EQ (window.panel.getCardRenderCount(), 1);

    // A window being resized: a new width every 40 ms, each one painted. A new card may only be
    // drawn where the scale held still for 200 ms, which on a busy machine a step can take.
    int stillSpells = 0;
    double last = juce::Time::getMillisecondCounterHiRes();

    for (int width = 1180; width >= 900; width -= 20)
    {
        window.setWidth (width);
        settle (40);
        const double now = juce::Time::getMillisecondCounterHiRes();
        stillSpells += now - last >= 190.0 ? 1 : 0;
        last = now;
    }

    EXPECT_LE (window.panel.getCardRenderCount(), 1 + stillSpells) << "no new card while the scale keeps changing";

    const int beforeStill = window.panel.getCardRenderCount();
    settle (400);
    EXPECT_EQ (window.panel.getCardRenderCount(), beforeStill + 1) << "drawn once more, at the final scale";

    // Another height at the same width (the other skin) only moves the card.
    const int cardTop = window.panel.getCardTop();
    window.setSize (window.getWidth(), window.getHeight() - 60);
    settle (400);
    EXPECT_EQ (window.panel.getCardRenderCount(), beforeStill + 1);
    EXPECT_LT (window.panel.getCardTop(), cardTop);
}
