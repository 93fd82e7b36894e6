#include "core/settings.h"

#include <cstdlib>
#include <cstring>

#include "platform/secure_random.h"

namespace {

constexpr size_t kKeyLength = 16;
constexpr char kKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

JEVString environmentSetting(const char* name)
{
    const char* value = std::getenv(name);
    return JEVString(value != nullptr ? value : "");
}

bool wellFormedKey(const char* value)
{
    if (value == nullptr || std::strlen(value) != kKeyLength)
        return false;
    for (size_t i = 0; i < kKeyLength; ++i)
        if (std::strchr(kKeyAlphabet, value[i]) == nullptr || value[i] == 0)
            return false;
    return true;
}

// The setting when it is a well-formed key; otherwise 16 random letters and digits.
ModuleKey keySetting(const char* name)
{
    const char* value = std::getenv(name);
    if (wellFormedKey(value))
        return ModuleKey { JEVString(value), false };
    // Bytes at or above 248 are drawn again, so each of the 62 characters is equally likely.
    constexpr uint8_t kLimit = 248;
    char key[kKeyLength];
    for (size_t filled = 0; filled < kKeyLength;) {
        uint8_t byte;
        if (!platform::secureRandomBytes(&byte, 1))
            std::abort();  // without a secure source there is no safe key to run with
        if (byte < kLimit)
            key[filled++] = kKeyAlphabet[byte % (sizeof kKeyAlphabet - 1)];
    }
    return ModuleKey { JEVString(key, kKeyLength), true };
}

const JEVString kVersionTrackerUrl = environmentSetting("JEV_VERSION_URL");
const ModuleKey kCookieKey = keySetting("JEV_COOKIE_KEY");
const ModuleKey kFileServerKey = keySetting("JEV_FILESERVER_KEY");

}  // namespace

const JEVString& versionTrackerUrl() { return kVersionTrackerUrl; }
const ModuleKey& cookieKey() { return kCookieKey; }
const ModuleKey& fileServerKey() { return kFileServerKey; }
