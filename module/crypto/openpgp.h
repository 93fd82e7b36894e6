// Pass-phrase OpenPGP messages (RFC 2440): CAST5 in cipher feedback with the resynchronisation
// step, a salted SHA-1 key, and the packet layout the module writes and reads.
#pragma once

#include <cstdint>

#include "foundation/byte_buffer.h"
#include "foundation/string.h"

// P + 10 bytes: the encrypted random prefix, its two-byte check, and the text padded with
// `pad` to a multiple of 8 bytes. The key is cut or zero-padded to 16 bytes.
JEVByteBuffer cfbEncrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* plain, uint32_t length, uint8_t pad);
// The padded text; false when the data is under 10 bytes or the check fails (wrong key).
bool cfbDecrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length, JEVByteBuffer& plain);

// The armored message; the text is padded with spaces.
JEVString encryptMessage(const JEVString& plain, const JEVString& passPhrase);
// The padded text, or empty for anything this module cannot read.
JEVByteBuffer decryptMessage(const JEVString& armored, const JEVString& passPhrase);

// Bytes for salts and prefixes, from the system's secure random source.
void randomBytes(uint8_t* buffer, uint32_t count);
