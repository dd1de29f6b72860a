#include "HttpGet.h"

#include "LoopbackServer.h"
#include "SelfSignedHttpsServer.h"

#include <gtest/gtest.h>

TEST (HttpGet, ARequestStartedOnHttpsNeverLeavesIt)
{
    // A plain-http server with a valid answer: reached, it would hand over whatever a network in
    // between chose, such as an old signed answer replayed for ever.
    LoopbackServer plain;
    plain.setRoute ("/api/version", { 200, "{}", {} });
    const auto plainAddress = "http://127.0.0.1:" + std::to_string (plain.port()) + "/api/version";

    const auto redirectTo = [] (const std::string& location) {
        return juce::String ("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    };

    const auto secure = SelfSignedHttpsServer::withWholeAnswers ({
        { "api/version", redirectTo ("/api/secure") },
        { "api/plain", redirectTo (plainAddress) },
        { "api/secure", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}" },
    });
    ASSERT_TRUE (secure->isRunning());
    const auto secureAddress = secure->address().toStdString();

    struct Case { const char* name; std::string url; bool complete; };
    const Case cases[] = {
        // Shows that the client trusts the server and follows a redirect that stays secure.
        { "https to https", secureAddress + "/api/version", true },
        { "https to http", secureAddress + "/api/plain", false },
        { "HTTPS in capitals to http", "HTTPS" + secureAddress.substr (5) + "/api/plain", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HttpGet get;
        HttpGet::Request request;
        request.url = c.url;
        request.certificateAuthorities = secure->certificate().getFullPathName().toStdString();
        request.timeoutMs = 20000;

        const auto answer = get.fetch (request);
        EXPECT_EQ (answer.complete, c.complete);
        EXPECT_EQ (answer.body, c.complete ? "{}" : "");
    }

    EXPECT_EQ (plain.connectionCount(), 0);

    // The same redirect from plain http is followed: only leaving https is refused.
    LoopbackServer start;
    start.setRoute ("/api/version", { 302, "", "Location: " + plainAddress + "\r\n" });
    HttpGet get;
    HttpGet::Request request;
    request.url = "http://127.0.0.1:" + std::to_string (start.port()) + "/api/version";
    EXPECT_TRUE (get.fetch (request).complete);
    EXPECT_EQ (plain.connectionCount(), 1);
}
