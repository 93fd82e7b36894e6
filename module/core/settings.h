// Module settings, read once from the environment when the library loads.
#pragma once

#include "foundation/string.h"

// JEV_VERSION_URL: the address registered with the host for version tracking (empty if unset).
const JEVString& versionTrackerUrl();
