#pragma once

// An update server on loopback that signs its answers with the tests' key, and checkers that
// ask it: what a plug-in built with a real server meets, with nothing leaving the machine.

#include "LoopbackServer.h"
#include "SignedUpdateAnswers.h"

#include <atomic>

class LocalUpdateServer
{
public:
    /** Starts answering "/api/version" with a signed answer naming latest and url. */
    explicit LocalUpdateServer (const juce::String& latest = "1.2.0",
                                const juce::String& url = "https://velor.invalid/download/velor-1.2.0")
    {
        answer (latest, url);
    }

    /** From now on, answers with a signed answer naming latest and url. */
    void answer (const juce::String& latest, const juce::String& url)
    {
        server.setRoute ("/api/version", { 200, signedAnswer (latest, url), {} });
    }

    /** A checker that asks this server and trusts the tests' key. Its rate limits run on this
        server's clock (nowMs), which only moves when a test moves it. */
    std::shared_ptr<UpdateChecker> makeChecker()
    {
        return ::makeChecker (juce::String (server.address()), [this] { return nowMs.load(); });
    }

    /** True when the server could start. */
    bool isRunning() const { return server.port() != 0; }

    LoopbackServer server;
    std::atomic<juce::int64> nowMs { 100000000 };
};
