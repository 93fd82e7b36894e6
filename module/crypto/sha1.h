// The SHA-1 digest (FIPS 180-1) of a complete message. Uses the processor's SHA instructions
// when it has them, chosen once at run time, and portable code otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1Digest {
    uint8_t bytes[20];
};

Sha1Digest sha1Digest(const void* message, size_t length);
// The portable code alone, whatever the processor offers (for tests).
Sha1Digest sha1DigestPortable(const void* message, size_t length);
// HMAC-SHA-1 (RFC 2104) of a message under a key of any length.
Sha1Digest hmacSha1(const void* key, size_t keyLength, const void* message, size_t length);
// True when sha1Digest uses the processor's SHA instructions.
bool sha1UsesHardware();
