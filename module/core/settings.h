// Module settings, read once from the environment when the library loads.
#pragma once

#include "foundation/string.h"

// JEV_VERSION_URL: the address registered with the host for version tracking (empty if unset).
const JEVString& versionTrackerUrl();

// A module key: 16 ASCII letters and digits from its setting, or, when the setting is missing
// or malformed, a random key for the life of the process.
struct ModuleKey {
    JEVString value;
    bool ephemeral;
};

// JEV_COOKIE_KEY: encrypts cookie values.
const ModuleKey& cookieKey();
// JEV_FILESERVER_KEY: encrypts file-serving links.
const ModuleKey& fileServerKey();
