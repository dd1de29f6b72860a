// The built bundle's window, hosted and resized the way a host does it: the host's window asks
// the plug-in's view which size it accepts (checkSizeConstraint), takes that size and hands it
// back (onSize).
#include "HostDisplay.h"
#include "HostedBundles.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// Before main, so before the first window.
const bool xlibReady = (tolerateXErrors(), true);

/** The "uiWidth" the plug-in keeps in its saved state, or -1. */
int storedWidth (juce::AudioPluginInstance& instance)
{
    // The host's block holds the plug-in's own state, base64-encoded, under "IComponent".
    juce::MemoryBlock hostBlock;
    instance.getStateInformation (hostBlock);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return -1;

    juce::MemoryBlock pluginBlock;
    pluginBlock.fromBase64Encoding (component->getAllSubText());
    const auto state = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    return state != nullptr ? state->getIntAttribute ("uiWidth", -1) : -1;
}
} // namespace

TEST (Vst3Editor, HostResizeKeepsTheAspectAndTheLimits)
{
    const ScopedConfigHome settings;
    auto instance = HostedBundles::loadVst3();
    ASSERT_NE (instance, nullptr);

    auto window = HostedBundles::showEditor (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->getWidth() == 750; }, 5000)) << window->getBounds().toString();
    EXPECT_EQ (window->getHeight(), 560);

    const struct
    {
        int w, h;
        int expectedWidth;
    } requests[] = {
        { 1000, 1000, 1000 }, // too tall for its width: the height follows the width
        { 1200, 700, 938 },   // too wide for its height: the width follows the height (700 * 2400 / 1792 = 937.5)
        { 2000, 2000, 1500 }, { 300, 300, 450 }, { 900, 100000, 900 }, { 1300, 970, 1300 },
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (testing::Message() << "host asks for " << r.w << " x " << r.h);
        window->setSize (r.w, r.h);
        pumpMessages (100);

        EXPECT_EQ (window->getWidth(), r.expectedWidth);
        // The wrapper rounds the height up from a float; the editor's own rounding is to nearest.
        EXPECT_NEAR (window->getHeight(), 1792.0 * window->getWidth() / 2400.0, 1.0);
        EXPECT_EQ (storedWidth (*instance), r.expectedWidth) << "the plug-in's editor took the width";
    }

    // The framework's embedding component posts calls to itself for the X events it receives;
    // let them all arrive before it goes.
    pumpMessages (300);
    instance->editorBeingDeleted (window.get());
    window.reset();
}


namespace
{
using namespace Steinberg;

/** The host's side of a plug-in view on Linux, as a bare host provides it: the frame that the
    view asks to resize (a host then hands the size back through onSize) and the run loop that
    carries the plug-in's events on this thread. */
struct BareFrame : IPlugFrame, Linux::IRunLoop
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *object = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*> (this);
        else
            return (*object = nullptr, kNoInterface);
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        asked.push_back (*size);
        return view->onSize (size);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace_back (handler, fd);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (auto& h) { return h.first == handler; }),
                        handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers[handler] = { ms, juce::Time::getMillisecondCounter() + (juce::uint32) ms };
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (handler);
        return kResultOk;
    }

    /** Serves the plug-in's events and this program's own messages for a while. */
    void run (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages (2);
            for (auto [handler, fd] : std::vector<std::pair<Linux::IEventHandler*, int>> (handlers))
            {
                pollfd p { fd, POLLIN, 0 };
                if (::poll (&p, 1, 0) > 0)
                    handler->onFDIsSet (fd);
            }
            const auto now = juce::Time::getMillisecondCounter();
            for (auto& [handler, timer] : std::map<Linux::ITimerHandler*, std::pair<juce::uint64, juce::uint32>> (timers))
                if (now >= timer.second)
                {
                    timers[handler].second = now + (juce::uint32) timer.first;
                    handler->onTimer();
                }
        }
    }

    std::vector<ViewRect> asked;
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::map<Linux::ITimerHandler*, std::pair<juce::uint64, juce::uint32>> timers;
};

} // namespace

// A host may set the view's size without asking the view first which size it accepts, or pass
// on what a window system without a window manager did. Whatever size comes, the plug-in ends
// inside its limits at its aspect and asks the host's window to take that size.
TEST (Vst3Editor, SizesBeyondTheLimitsSetWithoutAskingEndInsideThem)
{
    const ScopedConfigHome settings;
    HostedBundles::Vst3Module module;
    HostedBundles::BarePlugin plugin (module);
    ASSERT_NE (plugin.controller, nullptr);

    // The host's window that the plug-in's window goes into.
    juce::Component hostWindow;
    hostWindow.setBounds (40, 40, 750, 560);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);

    BareFrame frame;
    auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (hostWindow.getPeer()->getNativeHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.run (300);

    const auto viewSize = [&] {
        ViewRect r;
        view->getSize (&r);
        return juce::Rectangle<int> (r.getWidth(), r.getHeight());
    };
    ASSERT_EQ (viewSize(), juce::Rectangle<int> (750, 560));

    const struct
    {
        int startWidth;
        int w, h;
        int expectedWidth;
    } requests[] = {
        { 1500, 1600, 1082, 1500 },   // at the maximum already, wider still
        { 1500, 1508, 1184, 1500 },
        { 450, 300, 200, 450 },       // at the minimum already, smaller still
        { 1000, 2400, 1792, 1500 },   // beyond the maximum from inside the limits
        { 1000, 200, 149, 450 },
        { 1000, 1200, 300, 1200 },    // inside the limits, off the aspect
    };

    for (const auto& r : requests)
    {
        SCOPED_TRACE (testing::Message() << "from " << r.startWidth << " wide, " << r.w << " x " << r.h << " unasked");
        // First a size the view accepts, the way a host that asks sets it.
        ViewRect start (0, 0, r.startWidth, r.startWidth);
        ASSERT_EQ (view->checkSizeConstraint (&start), kResultTrue);
        view->onSize (&start);
        frame.run (200);
        ASSERT_EQ (viewSize().getWidth(), r.startWidth);

        frame.asked.clear();
        ViewRect unasked (0, 0, r.w, r.h);
        view->onSize (&unasked);
        frame.run (400);

        const auto expectedHeight = 1792.0 * r.expectedWidth / 2400.0;
        EXPECT_EQ (viewSize().getWidth(), r.expectedWidth);
        EXPECT_NEAR (viewSize().getHeight(), expectedHeight, 1.0);
        ASSERT_FALSE (frame.asked.empty()) << "the host's window was not asked to follow";
        EXPECT_EQ (frame.asked.back().getWidth(), r.expectedWidth);
        EXPECT_NEAR (frame.asked.back().getHeight(), expectedHeight, 1.0);
    }

    view->removed();
    frame.run (200);
    view->setFrame (nullptr);
    view->release();
}
