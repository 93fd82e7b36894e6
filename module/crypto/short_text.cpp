/*
 * Encrypts a short text under the key with cipher feedback, appends a six-byte HMAC-SHA-1 tag
 * computed over the ciphertext, and encodes the whole as unbroken Base64. Decryption reverses
 * these steps and checks the tag before any ciphertext reaches the cipher. The MAC key is SHA-1 of
 * a fixed label followed by the cipher key, so tagging and encryption never use the same key
 * bytes.
 */
#include "crypto/short_text.h"

#include <cstring>

#include "crypto/base64.h"
#include "crypto/openpgp.h"
#include "crypto/sha1.h"

namespace {

// Only the first six of the twenty digest bytes are kept and compared, giving a 48-bit tag.
constexpr uint32_t kTagLength = 6;
constexpr char kMacLabel[] = "jev short text mac";

// The first bytes of HMAC-SHA-1 over the payload, keyed with SHA-1 of the label and the key.
Sha1Digest payloadTag(const JEVString& key, const uint8_t* payload, uint32_t length)
{
    JEVString keyText(kMacLabel);
    keyText.append(key);
    const Sha1Digest macKey = sha1Digest(keyText.bytes(), keyText.length());
    return hmacSha1(macKey.bytes, sizeof macKey.bytes, payload, length);
}

// Compares every byte whatever the first difference, so the time tells nothing.
bool sameTag(const uint8_t* a, const uint8_t* b)
{
    uint8_t difference = 0;
    for (uint32_t i = 0; i < kTagLength; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

JEVString encryptShortText(const JEVString& text, const JEVString& key)
{
    JEVByteBuffer payload = cfbEncrypt(key.bytes(), key.length(), text.bytes(), text.length(), 0x00);
    const uint32_t length = payload.size();
    const Sha1Digest tag = payloadTag(key, payload.data(), length);
    // resize returns the start of the grown buffer, so adding length points just past the
    // ciphertext, where the tag goes.
    std::memcpy(payload.resize(length + kTagLength, JEVByteBuffer::KeepContents) + length, tag.bytes, kTagLength);
    return base64EncodeUnbroken(payload.data(), length + kTagLength);
}

bool decryptShortText(const JEVString& encrypted, const JEVString& key, JEVByteBuffer& plain)
{
    const JEVByteBuffer payload = base64Decode(encrypted);
    // Fewer than six bytes cannot hold a tag, and without this check the subtraction below would
    // wrap around.
    if (payload.size() < kTagLength)
        return false;
    const uint32_t length = payload.size() - kTagLength;
    const Sha1Digest tag = payloadTag(key, payload.data(), length);
    // A tag mismatch returns before decryption, so a changed payload never reaches cfbDecrypt.
    if (!sameTag(tag.bytes, payload.data() + length))
        return false;
    return cfbDecrypt(key.bytes(), key.length(), payload.data(), length, plain);
}
