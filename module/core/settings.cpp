#include "core/settings.h"

#include <cstdlib>

namespace {

JEVString environmentSetting(const char* name)
{
    const char* value = std::getenv(name);
    return JEVString(value != nullptr ? value : "");
}

const JEVString kVersionTrackerUrl = environmentSetting("JEV_VERSION_URL");

}  // namespace

const JEVString& versionTrackerUrl() { return kVersionTrackerUrl; }
