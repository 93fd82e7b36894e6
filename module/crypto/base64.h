// The text layers of encrypted data: Base64, the 24-bit checksum of OpenPGP and its ASCII
// armor (RFC 2440, sections 6.1 and 6.2).
#pragma once

#include <cstdint>

#include "foundation/byte_buffer.h"
#include "foundation/string.h"

// Lines of 76 characters separated by CR LF; the text never ends with a line break.
JEVString base64Encode(const uint8_t* bytes, uint32_t length);
JEVString base64Encode(const JEVByteBuffer& bytes);
// The same characters in one unbroken line.
JEVString base64EncodeUnbroken(const uint8_t* bytes, uint32_t length);
// Line breaks between groups are skipped; other bytes outside the alphabet decode as 0.
JEVByteBuffer base64Decode(const JEVString& text);

uint32_t crc24(const uint8_t* bytes, uint32_t length);

enum class ArmorKind { Message = 1, PublicKey = 2, PrivateKey = 3, Signature = 4 };

JEVString armor(const JEVByteBuffer& bytes, int kind, const JEVString& version);
// The armored bytes; empty when the text is not a valid armor or its checksum differs.
JEVByteBuffer dearmor(const JEVString& text);
