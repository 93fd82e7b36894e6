// Short texts (cookie values, file links) encrypted with a module key: CAST5 cipher feedback
// with zero padding, as one unbroken line of Base64.
#pragma once

#include "foundation/byte_buffer.h"
#include "foundation/string.h"

// `key` is 16 bytes.
JEVString encryptShortText(const JEVString& text, const JEVString& key);
// False when the text does not decrypt with the key; the zero pad bytes stay in `plain`.
bool decryptShortText(const JEVString& encrypted, const JEVString& key, JEVByteBuffer& plain);
