#include "UpdateSignature.h"

#include <sodium.h>

std::optional<juce::MemoryBlock> decodeHex (const juce::String& text)
{
    juce::MemoryBlock bytes;
    int high = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        const auto nibble = juce::CharacterFunctions::getHexDigitValue (c);

        if (nibble < 0)
            return std::nullopt;

        if (high < 0)
        {
            high = nibble;
        }
        else
        {
            const auto byte = static_cast<char> ((high << 4) | nibble);
            bytes.append (&byte, 1);
            high = -1;
        }
    }

    if (high >= 0)
        return std::nullopt;

    return bytes;
}

std::optional<Ed25519PublicKey> parsePublicKey (const juce::String& hex)
{
    if (hex.length() != 64)
        return std::nullopt;

    const auto bytes = decodeHex (hex);

    if (! bytes.has_value() || bytes->getSize() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;

    Ed25519PublicKey key;
    std::memcpy (key.data(), bytes->getData(), key.size());
    return key;
}

bool verifyEd25519 (const void* message, size_t messageSize, const std::uint8_t* signature, const Ed25519PublicKey& key)
{
    static_assert (std::tuple_size_v<Ed25519PublicKey> == crypto_sign_PUBLICKEYBYTES);

    // Verification needs no random source, but initialising picks the fastest code for this
    // processor; it is safe to call from any thread and any number of times.
    if (sodium_init() < 0)
        return false;

    // libsodium requires S below the group order and refuses small-order keys and R values,
    // so malleated signatures do not pass.
    return crypto_sign_verify_detached (signature,
                                        static_cast<const unsigned char*> (message),
                                        messageSize,
                                        key.data())
           == 0;
}

bool verifySignedText (const juce::String& message, const juce::String& signatureHex, const Ed25519PublicKey& key)
{
    const auto signature = decodeHex (signatureHex);

    if (! signature.has_value() || signature->getSize() != crypto_sign_BYTES)
        return false;

    return verifyEd25519 (message.toRawUTF8(),
                          message.getNumBytesAsUTF8(),
                          static_cast<const std::uint8_t*> (signature->getData()),
                          key);
}
