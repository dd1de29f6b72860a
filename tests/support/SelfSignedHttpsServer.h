#pragma once

// An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate: the system's
// openssl serving one file at /api/version. A client that verifies certificates must refuse it;
// trustedHandshakeWorks() shows that the server itself is fine when its certificate is trusted.

#include "LoopbackServer.h"

#include <juce_core/juce_core.h>

class SelfSignedHttpsServer
{
public:
    explicit SelfSignedHttpsServer (const juce::String& apiVersionBody)
    {
        folder.createDirectory();
        folder.getChildFile ("api").createDirectory();
        folder.getChildFile ("api/version").replaceWithText (apiVersionBody);

        const auto certificate = folder.getChildFile ("cert.pem").getFullPathName();
        const auto key = folder.getChildFile ("key.pem").getFullPathName();

        juce::ChildProcess makeCertificate;

        if (! makeCertificate.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec",
                                                         "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                                         "-keyout", key, "-out", certificate, "-days", "2",
                                                         "-subj", "/CN=127.0.0.1",
                                                         "-addext", "subjectAltName=IP:127.0.0.1" })
            || ! makeCertificate.waitForProcessToFinish (20000)
            || makeCertificate.getExitCode() != 0)
            return;

        port = LoopbackServer::unusedPort();

        // The server serves files relative to its working folder, so it starts from there.
        const auto command = "cd " + folder.getFullPathName().quoted ('\'') + " && exec openssl s_server -quiet -WWW"
                             + " -accept 127.0.0.1:" + juce::String (port)
                             + " -cert " + certificate.quoted ('\'') + " -key " + key.quoted ('\'');

        if (! server.start (juce::StringArray { "sh", "-c", command }, 0))
            return;

        for (int attempt = 0; attempt < 250 && ! running; ++attempt)
        {
            juce::StreamingSocket probe;
            running = probe.connect ("127.0.0.1", port, 100);

            if (! running)
                juce::Thread::sleep (20);
        }
    }

    ~SelfSignedHttpsServer()
    {
        server.kill();
        folder.deleteRecursively();
    }

    /** Whether the server accepts connections. */
    bool isRunning() const { return running; }

    /** "https://127.0.0.1:PORT". */
    juce::String address() const { return "https://127.0.0.1:" + juce::String (port); }

    /** True when a client that trusts this certificate completes a verified handshake. */
    bool trustedHandshakeWorks() const
    {
        juce::ChildProcess client;
        const auto command = "openssl s_client -connect 127.0.0.1:" + juce::String (port) + " -verify_return_error"
                             + " -verify_ip 127.0.0.1 -CAfile "
                             + folder.getChildFile ("cert.pem").getFullPathName().quoted ('\'') + " < /dev/null";

        if (! client.start (juce::StringArray { "sh", "-c", command }))
            return false;

        const auto output = client.readAllProcessOutput();
        return client.getExitCode() == 0 && output.contains ("Verify return code: 0 (ok)");
    }

private:
    juce::File folder { juce::File::createTempFile ("https-test") };
    juce::ChildProcess server;
    int port = 0;
    bool running = false;
};
