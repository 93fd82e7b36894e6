#include "core/settings.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/environment.h"
#include "platform/secure_random.h"

namespace {

constexpr size_t kKeyLength = 16;
constexpr char kKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

JEVString environmentSetting(const char* name)
{
    const std::optional<std::string> value = platform::environmentVariable(name);
    return value ? JEVString(value->data(), uint32_t(value->size())) : JEVString();
}

bool wellFormedKey(const std::optional<std::string>& value)
{
    if (!value || value->size() != kKeyLength)
        return false;
    for (const char c : *value)
        if (c == 0 || std::strchr(kKeyAlphabet, c) == nullptr)
            return false;
    return true;
}

// The setting when it is a well-formed key; otherwise 16 random letters and digits, or an
// empty (unusable) key when the system has no secure random bytes to give.
ModuleKey keySetting(const char* name)
{
    const std::optional<std::string> value = platform::environmentVariable(name);
    if (wellFormedKey(value))
        return ModuleKey { JEVString(value->data(), uint32_t(kKeyLength)), false };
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
