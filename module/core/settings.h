// Module settings, read from the environment once, when "MIni" (or the first use) asks for
// them: never in a static initialiser, which runs inside the host's library loading.
#pragma once

#include "foundation/string.h"

// Reads the settings once, thread-safely; false when a missing key could not be replaced
// (the system gave no secure random bytes). The answer is the same on every call.
bool loadSettings();

// JEV_VERSION_URL: the address registered with the host for version tracking (empty if unset).
const JEVString& versionTrackerUrl();

// A module key: 16 ASCII letters and digits from its setting, or, when the setting is missing
// or malformed, a random key for the life of the process. Empty when no key could be made.
struct ModuleKey {
    JEVString value;
    bool ephemeral;

    bool usable() const { return !value.isEmpty(); }
};

// JEV_COOKIE_KEY: encrypts cookie values.
const ModuleKey& cookieKey();
// JEV_FILESERVER_KEY: encrypts file-serving links.
const ModuleKey& fileServerKey();

// JEV_FILESERVER_PLAIN_URLS = "1": the file-serving action also answers unencrypted "url="
// links, which can name any file of the site. Off unless set.
bool plainFileUrlsAllowed();
