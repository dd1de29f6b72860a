#pragma once

// An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate: the system's
// openssl serving files, by default one at /api/version. A client that verifies certificates must refuse it;
// trustedHandshakeWorks() shows that the server itself is fine when its certificate is trusted.

#include "LoopbackServer.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

class SelfSignedHttpsServer
{
public:
    /** Serves apiVersionBody as the body of /api/version. */
    explicit SelfSignedHttpsServer (const juce::String& apiVersionBody)
        : SelfSignedHttpsServer ({ { "api/version", apiVersionBody } }, false)
    {
    }

    /** Serves each path's text as the whole answer, status line and headers included (CR LF line
        ends), so a test can redirect. */
    static std::unique_ptr<SelfSignedHttpsServer> withWholeAnswers (const std::map<juce::String, juce::String>& answers)
    {
        return std::unique_ptr<SelfSignedHttpsServer> (new SelfSignedHttpsServer (answers, true));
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

    /** The server's certificate, for a client told to trust it. */
    juce::File certificate() const { return folder.getChildFile ("cert.pem"); }

    /** True when a client that trusts this certificate completes a verified handshake. */
    bool trustedHandshakeWorks() const
    {
        juce::ChildProcess client;
        const auto command = "openssl s_client -connect 127.0.0.1:" + juce::String (port) + " -verify_return_error"
                             + " -verify_ip 127.0.0.1 -CAfile "
                             + certificate().getFullPathName().quoted ('\'') + " < /dev/null";

        if (! client.start (juce::StringArray { "sh", "-c", command }))
            return false;

        const auto output = client.readAllProcessOutput();
        return client.getExitCode() == 0 && output.contains ("Verify return code: 0 (ok)");
    }

private:
    SelfSignedHttpsServer (const std::map<juce::String, juce::String>& files, bool wholeAnswers)
    {
        folder.createDirectory();

        for (const auto& [path, text] : files)
        {
            const auto file = folder.getChildFile (path);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
        }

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
        // -WWW makes each file a body; -HTTP sends each file as the whole answer.
        const auto command = "cd " + folder.getFullPathName().quoted ('\'') + " && exec openssl s_server -quiet"
                             + (wholeAnswers ? " -HTTP" : " -WWW")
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

    juce::File folder { juce::File::createTempFile ("https-test") };
    juce::ChildProcess server;
    int port = 0;
    bool running = false;
};
