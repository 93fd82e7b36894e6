#include "core/settings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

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

// The setting when it is a well-formed key; otherwise 16 random letters and digits, or an
// empty (unusable) key when the system has no secure random bytes to give.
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
            return ModuleKey { JEVString(), true };
        if (byte < kLimit)
            key[filled++] = kKeyAlphabet[byte % (sizeof kKeyAlphabet - 1)];
    }
    return ModuleKey { JEVString(key, kKeyLength), true };
}

struct Settings {
    JEVString versionTrackerUrl;
    ModuleKey cookieKey;
    ModuleKey fileServerKey;
    bool plainFileUrls;
};

const Settings& settings()
{
    // Built on first use, released with the library's other statics when it is unloaded.
    static std::once_flag once;
    static std::optional<Settings> loaded;
    std::call_once(once, [] {
        loaded.emplace(Settings { environmentSetting("JEV_VERSION_URL"), keySetting("JEV_COOKIE_KEY"),
            keySetting("JEV_FILESERVER_KEY"), environmentSetting("JEV_FILESERVER_PLAIN_URLS") == "1" });
    });
    return *loaded;
}

}  // namespace

bool loadSettings() { return settings().cookieKey.usable() && settings().fileServerKey.usable(); }

const JEVString& versionTrackerUrl() { return settings().versionTrackerUrl; }
const ModuleKey& cookieKey() { return settings().cookieKey; }
const ModuleKey& fileServerKey() { return settings().fileServerKey; }
bool plainFileUrlsAllowed() { return settings().plainFileUrls; }
