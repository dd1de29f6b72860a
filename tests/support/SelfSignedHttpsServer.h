#pragma once

// An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate: the system's
// openssl serving files, by default one at /api/version. A client that verifies certificates must refuse it;
// trustedHandshakeWorks() shows that the server itself is fine when its certificate is trusted.
//
// The Windows tests run under Wine, where a Unix program started from Windows runs apart from
// Wine's processes and disturbs the program's own sockets: there the service of
// tests/windows/https_servers.py, which the test's command starts, runs openssl instead. Its
// certificate names localhost besides 127.0.0.1, and a Windows client is given localhost:
// Windows' TLS in the transfer library matches a certificate's host names, never its addresses.

#include "LoopbackServer.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <map>
#include <memory>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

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
       #if JUCE_WINDOWS
        if (port != 0)
            askService ("stop " + juce::String (port));
       #else
        server.kill();
       #endif
        folder.deleteRecursively();
    }

    /** Whether the server accepts connections. */
    bool isRunning() const { return running; }

    /** "https://127.0.0.1:PORT" ("https://localhost:PORT" on Windows). */
    juce::String address() const
    {
       #if JUCE_WINDOWS
        return "https://localhost:" + juce::String (port);
       #else
        return "https://127.0.0.1:" + juce::String (port);
       #endif
    }

    /** The server's certificate, for a client told to trust it. */
    juce::File certificate() const { return folder.getChildFile ("cert.pem"); }

    /** True when a client that trusts this certificate completes a verified handshake. */
    bool trustedHandshakeWorks() const
    {
       #if JUCE_WINDOWS
        const auto answer = askService ("handshake " + juce::String (port) + " " + unixPath (certificate()));
        const auto exitCode = answer.upToFirstOccurrenceOf ("\n", false, false).trim();
        const auto output = answer.fromFirstOccurrenceOf ("\n", false, false);
       #else
        juce::ChildProcess client;
        const auto command = "openssl s_client -connect 127.0.0.1:" + juce::String (port) + " -verify_return_error"
                             + " -verify_ip 127.0.0.1 -CAfile "
                             + certificate().getFullPathName().quoted ('\'') + " < /dev/null";

        if (! client.start (juce::StringArray { "sh", "-c", command }))
            return false;

        const auto output = client.readAllProcessOutput();
        const auto exitCode = juce::String (client.getExitCode());
       #endif

        return exitCode == "0" && output.contains ("Verify return code: 0 (ok)");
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

        if (! start (wholeAnswers))
            return;

        for (int attempt = 0; attempt < 250 && ! running; ++attempt)
        {
            juce::StreamingSocket probe;
            running = probe.connect ("127.0.0.1", port, 100);

            if (! running)
                juce::Thread::sleep (20);
        }
    }

   #if JUCE_WINDOWS
    bool start (bool wholeAnswers)
    {
        // The service makes the certificate and key in the folder and answers the port.
        const auto folderPath = unixPath (folder);

        if (folderPath.isNotEmpty())
            port = askService ("serve " + juce::String (wholeAnswers ? "HTTP " : "WWW ") + folderPath).getIntValue();

        return port != 0;
    }

    /** One request to the service named by VELOR_HTTPS_SERVERS; its whole answer, empty when there
        is no service. */
    static juce::String askService (const juce::String& request)
    {
        const auto servicePort = juce::SystemStats::getEnvironmentVariable ("VELOR_HTTPS_SERVERS", {}).getIntValue();
        juce::StreamingSocket socket;

        if (servicePort == 0 || ! socket.connect ("127.0.0.1", servicePort, 5000))
            return {};

        const auto line = request + "\n";

        if (socket.write (line.toRawUTF8(), (int) line.getNumBytesAsUTF8()) < 0)
            return {};

        // The service closes the connection once it has answered (openssl's own work included).
        juce::MemoryBlock answer;
        char buffer[4096];

        while (socket.waitUntilReady (true, 60000) == 1)
        {
            const auto bytesRead = socket.read (buffer, (int) sizeof (buffer), false);

            if (bytesRead <= 0)
                break;

            answer.append (buffer, (size_t) bytesRead);
        }

        return answer.toString();
    }

    /** The file's path on the Unix side, through Wine's own conversion; empty outside Wine. */
    static juce::String unixPath (const juce::File& file)
    {
        using ToUnix = char* (CDECL*) (LPCWSTR);
        static const auto toUnix = reinterpret_cast<ToUnix> (
            reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name")));

        char* const path = toUnix != nullptr ? toUnix (file.getFullPathName().toWideCharPointer()) : nullptr;

        if (path == nullptr)
            return {};

        const juce::String converted (juce::CharPointer_UTF8 (path), strlen (path));
        HeapFree (GetProcessHeap(), 0, path);
        return converted;
    }
   #else
    bool start (bool wholeAnswers)
    {
        const auto certificatePath = certificate().getFullPathName();
        const auto key = folder.getChildFile ("key.pem").getFullPathName();

        juce::ChildProcess makeCertificate;

        if (! makeCertificate.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "ec",
                                                         "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                                         "-keyout", key, "-out", certificatePath, "-days", "2",
                                                         "-subj", "/CN=127.0.0.1",
                                                         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost" })
            || ! makeCertificate.waitForProcessToFinish (20000)
            || makeCertificate.getExitCode() != 0)
            return false;

        port = LoopbackServer::unusedPort();

        // The server serves files relative to its working folder, so it starts from there.
        // -WWW makes each file a body; -HTTP sends each file as the whole answer.
        const auto command = "cd " + folder.getFullPathName().quoted ('\'') + " && exec openssl s_server -quiet"
                             + (wholeAnswers ? " -HTTP" : " -WWW")
                             + " -accept 127.0.0.1:" + juce::String (port)
                             + " -cert " + certificatePath.quoted ('\'') + " -key " + key.quoted ('\'');

        return server.start (juce::StringArray { "sh", "-c", command }, 0);
    }

    juce::ChildProcess server;
   #endif

    juce::File folder { juce::File::createTempFile ("https-test") };
    int port = 0;
    bool running = false;
};
