// Short texts (cookie values, file links) encrypted with a module key: CAST5 cipher feedback
// with zero padding, followed by a 48-bit HMAC-SHA-1 tag over everything before it, as one
// unbroken line of Base64. Without the key a text can neither be read nor changed.
#pragma once

#include "foundation/byte_buffer.h"
#include "foundation/string.h"

// `key` is 16 bytes.
JEVString encryptShortText(const JEVString& text, const JEVString& key);
// False when the tag is missing or wrong, or the text does not decrypt with the key; the zero
// pad bytes stay in `plain`.
bool decryptShortText(const JEVString& encrypted, const JEVString& key, JEVByteBuffer& plain);
