/*
 * Tests Ed25519 verification, hex decoding and public-key parsing from UpdateSignature.h directly,
 * with no network. Known vectors must verify, and each one altered by a single change must fail. A
 * 1024-line vector file, found at VELOR_ED25519_VECTORS, is checked the same way. bytesOf turns
 * fixture hex into bytes; verifyHex joins key parsing, a 64-byte length check and verifyEd25519.
 */
#include "UpdateSignature.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// On bad hex the current test is marked failed and an empty block is returned, so the test goes on
// and also fails at verification.
juce::MemoryBlock bytesOf (const char* hex)
{
    auto decoded = decodeHex (hex);
    EXPECT_TRUE (decoded.has_value()) << hex;
    return decoded.value_or (juce::MemoryBlock());
}

// False when the key does not parse or the signature is not exactly 64 bytes, so verifyEd25519 is
// only ever given 64 signature bytes.
bool verifyHex (const char* publicKeyHex, const juce::MemoryBlock& message, const juce::MemoryBlock& signature)
{
    const auto key = parsePublicKey (publicKeyHex);
    return key.has_value() && signature.getSize() == 64
           && verifyEd25519 (message.getData(), message.getSize(), static_cast<const std::uint8_t*> (signature.getData()), *key);
}

// RFC 8032, section 7.1: public key, message and signature.
struct Vector { const char* name; const char* publicKey; const char* message; const char* signature; };
// The first vector's empty message decodes to zero bytes, since empty hex is valid.
const Vector rfc8032Vectors[] = {
    { "TEST 1",
      "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
      "",
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b" },
    { "TEST 2",
      "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
      "72",
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00" },
    { "TEST 3",
      "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
      "af82",
      "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a" },
    { "TEST SHA(abc)",
      "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
      "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704" },
};
} // namespace

TEST (UpdateCheckerSignature, AcceptsRfc8032VectorsAndRejectsTamperedOnes)
{
    for (const auto& v : rfc8032Vectors)
    {
        SCOPED_TRACE (v.name);
        const auto message = bytesOf (v.message);
        const auto signature = bytesOf (v.signature);

        EXPECT_TRUE (verifyHex (v.publicKey, message, signature));

        // One flipped bit anywhere must fail: in the message, in R, in S.
        auto longerMessage = message;
        // Appending a byte changes the length, which must also break verification.
        longerMessage.append ("x", 1);
        EXPECT_FALSE (verifyHex (v.publicKey, longerMessage, signature));

        // An empty message has no byte to flip.
        if (message.getSize() > 0)
        {
            auto tampered = message;
            tampered[0] = (char) (tampered[0] ^ 0x01);
            EXPECT_FALSE (verifyHex (v.publicKey, tampered, signature));
        }

        // Byte 0 falls in the first 32 bytes (R) and byte 40 in the last 32 (S).
        for (const size_t byte : { (size_t) 0, (size_t) 40 })
        {
            auto tampered = signature;
            tampered[byte] = (char) (tampered[byte] ^ 0x01);
            EXPECT_FALSE (verifyHex (v.publicKey, message, tampered)) << "byte " << byte;
        }
    }
}

TEST (UpdateCheckerSignature, RejectsSignatureWithSNotReducedModuloGroupOrder)
{
    // Adding the group order L to S gives the same point equation; RFC 8032 requires S < L.
    const auto& v = rfc8032Vectors[0];
    auto signature = bytesOf (v.signature);
    const std::uint8_t groupOrder[32] = { 0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                          0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10 };
    // S fills signature bytes 32 to 63, least significant first, so the table is added from byte
    // 32 upward; each sum is at most 255 + 255 + 1 = 511, so the carry is 0 or 1, and a carry out
    // of the last byte is dropped.
    int carry = 0;

    for (int i = 0; i < 32; ++i)
    {
        const int sum = (std::uint8_t) signature[(size_t) (32 + i)] + groupOrder[i] + carry;
        signature[(size_t) (32 + i)] = (char) (sum & 0xff);
        carry = sum >> 8;
    }

    EXPECT_FALSE (verifyHex (v.publicKey, bytesOf (v.message), signature));
}

TEST (UpdateCheckerSignature, PassesThePublishedSignInputVectors)
{
    // Each line: secret key and public key : public key : message : signature and message.
    std::ifstream file (VELOR_ED25519_VECTORS);
    ASSERT_TRUE (file.good()) << "missing " << VELOR_ED25519_VECTORS << " (package python3-cryptography-vectors)";

    int count = 0;

    for (std::string line; std::getline (file, line);)
    {
        juce::StringArray fields;
        // Fields are split on ':'; field 1 is the public key, 2 the message, and 3 the signature
        // followed by the message.
        fields.addTokens (juce::String (line), ":", "");
        ASSERT_GE (fields.size(), 4) << "line " << count + 1;

        const auto message = bytesOf (fields[2].toRawUTF8());
        // The first 128 hex digits of field 3 are the 64 signature bytes.
        auto signature = bytesOf (fields[3].substring (0, 128).toRawUTF8());

        ASSERT_TRUE (verifyHex (fields[1].toRawUTF8(), message, signature)) << "line " << count + 1;

        // Flipping one bit in byte 10, which lies in R, must make every line fail.
        signature[10] = (char) (signature[10] ^ 0x20);
        ASSERT_FALSE (verifyHex (fields[1].toRawUTF8(), message, signature)) << "line " << count + 1;
        ++count;
    }

    // Exactly 1024 lines are expected, so a truncated or empty file fails here.
    EXPECT_EQ (count, 1024);
}

TEST (UpdateCheckerSignature, HexDecodingRules)
{
    struct Case { const char* text; bool valid; std::vector<std::uint8_t> bytes; };
    // Spaces, tabs and line breaks between digits are ignored and both letter cases are accepted;
    // an odd digit count, a non-hex digit, a "0x" prefix or a separator rejects the whole text,
    // and empty text gives zero bytes.
    const Case cases[] = {
        { "00ffA0", true, { 0x00, 0xff, 0xa0 } },
        { " 0 0\tf\nF\r\n", true, { 0x00, 0xff } },
        { "", true, {} },
        { "abc", false, {} },
        { "0g", false, {} },
        { "0x00", false, {} },
        { "00-11", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text).quoted());
        const auto decoded = decodeHex (c.text);
        ASSERT_EQ (decoded.has_value(), c.valid);

        // Bytes are compared only when decoding is expected to succeed.
        if (c.valid)
        {
            const auto* data = static_cast<const std::uint8_t*> (decoded->getData());
            EXPECT_EQ (std::vector<std::uint8_t> (data, data + decoded->getSize()), c.bytes);
        }
    }
}

TEST (UpdateCheckerSignature, SignedTextNeedsExactly64BytesAndTheRightKey)
{
    const auto& v = rfc8032Vectors[1];   // the message is the single byte 0x72, "r"
    const auto key = *parsePublicKey (v.publicKey);
    const juce::String signature (v.signature);

    // verifySignedText takes the text and the signature as hex, in either case, and needs exactly
    // 64 bytes: 126 digits give 63 and 130 give 65.
    EXPECT_TRUE (verifySignedText ("r", signature, key));
    EXPECT_TRUE (verifySignedText ("r", signature.toUpperCase(), key));
    EXPECT_FALSE (verifySignedText ("r", signature.dropLastCharacters (2), key));     // 126 digits
    EXPECT_FALSE (verifySignedText ("r", signature + "00", key));                      // 65 bytes
    EXPECT_FALSE (verifySignedText ("r", "", key));
    // The message differs from "r" in one character, so the signature must not verify.
    EXPECT_FALSE (verifySignedText ("R", signature, key));
    EXPECT_FALSE (verifySignedText ("r", signature, *parsePublicKey (rfc8032Vectors[2].publicKey)));

    // A public key needs 64 hex digits: 62 is rejected, and so is the key with every 'c' replaced
    // by the non-hex 'z'.
    EXPECT_FALSE (parsePublicKey (juce::String (v.publicKey).dropLastCharacters (2)).has_value());
    EXPECT_FALSE (parsePublicKey (juce::String (v.publicKey).replaceCharacter ('c', 'z')).has_value());
}
