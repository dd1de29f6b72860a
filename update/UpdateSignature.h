#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

/** An Ed25519 public key. */
using Ed25519PublicKey = std::array<std::uint8_t, 32>;

/** Decodes hexadecimal digits of either case, skipping white space; nothing for any other character or an odd digit count. */
std::optional<juce::MemoryBlock> decodeHex (const juce::String& text);

/** Reads a public key written as 64 hexadecimal digits; nothing when the text is not exactly that. */
std::optional<Ed25519PublicKey> parsePublicKey (const juce::String& hex);

/** True when signature (64 bytes) is a valid pure Ed25519 signature of the message bytes under the key. */
bool verifyEd25519 (const void* message, size_t messageSize, const std::uint8_t* signature, const Ed25519PublicKey& key);

/** True when signatureHex decodes to exactly 64 bytes that sign the UTF-8 bytes of message (no terminator) under the key. */
bool verifySignedText (const juce::String& message, const juce::String& signatureHex, const Ed25519PublicKey& key);
