#pragma once

// Answers of a test update server, signed with a key of the tests' own (not the maker's), and
// checkers that trust that key and ask a given server.

#include "UpdateChecker.h"

#include <juce_core/juce_core.h>
#include <sodium.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

/** The signing prefix the test checkers expect. */
inline const juce::String testPrefix = "VELOR-TEST-SIGN1|";

/** An Ed25519 key pair made from a repeated seed byte. */
struct TestKey
{
    explicit TestKey (unsigned char seedByte)
    {
        unsigned char seed[crypto_sign_SEEDBYTES];
        std::fill (std::begin (seed), std::end (seed), seedByte);
        crypto_sign_seed_keypair (publicKey, secretKey, seed);
    }

    juce::String publicKeyHex() const { return juce::String::toHexString (publicKey, sizeof (publicKey), 0); }

    /** The hexadecimal signature of the message's UTF-8 bytes. */
    juce::String sign (const juce::String& message) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (message.toRawUTF8()),
                              message.getNumBytesAsUTF8(), secretKey);
        return juce::String::toHexString (signature, sizeof (signature), 0);
    }

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

/** The key the test checkers trust. */
inline const TestKey& testKey()
{
    static const TestKey key (0x5a);
    return key;
}

/** The JSON object {"latest", "url", "sig"} with the given fields. */
inline std::string answerJson (const juce::String& latest, const juce::String& url, const juce::String& signature)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("latest", latest);
    object->setProperty ("url", url);
    object->setProperty ("sig", signature);
    return juce::JSON::toString (juce::var (object.release()), true).toStdString();
}

/** A valid answer naming a version and a download address. */
inline std::string signedAnswer (const juce::String& latest, const juce::String& url)
{
    return answerJson (latest, url, testKey().sign (testPrefix + latest + "|" + url));
}

/** A checker that asks serverAddress and trusts the test key; clockMs replaces the wall clock
    behind the rate limits when given. */
inline std::unique_ptr<UpdateChecker> makeChecker (const juce::String& serverAddress,
                                                   std::function<juce::int64()> clockMs = {},
                                                   int timeoutMs = 8000)
{
    UpdateChecker::Settings settings;
    settings.serverAddress = serverAddress;
    settings.signingPrefix = testPrefix;
    settings.publicKeyHex = testKey().publicKeyHex();
    settings.requestTimeoutMs = timeoutMs;
    settings.clockMs = std::move (clockMs);
    return std::make_unique<UpdateChecker> (std::move (settings));
}
