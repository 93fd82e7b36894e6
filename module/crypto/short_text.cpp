#include "crypto/short_text.h"

#include "crypto/base64.h"
#include "crypto/openpgp.h"

JEVString encryptShortText(const JEVString& text, const JEVString& key)
{
    const JEVByteBuffer payload = cfbEncrypt(key.bytes(), key.length(), text.bytes(), text.length(), 0x00);
    return base64EncodeUnbroken(payload.data(), payload.size());
}

bool decryptShortText(const JEVString& encrypted, const JEVString& key, JEVByteBuffer& plain)
{
    const JEVByteBuffer payload = base64Decode(encrypted);
    return cfbDecrypt(key.bytes(), key.length(), payload.data(), payload.size(), plain);
}
