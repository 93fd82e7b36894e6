// The module's answer to each request the host sends.
#pragma once

#include <span>

#include <jev/abi.h>
#include "core/tag_table.h"

ResultCode initialiseModule(HostContext& host);
ResultCode runTagRequest(HostContext& host);
// Runs the current tag from the given table: skipped when the region disables it, nothing for
// an unknown name, and the handler's output written to the page whatever its result.
ResultCode runTagFrom(HostContext& host, std::span<const TagEntry> tags);
ResultCode runActionRequest(HostContext& host);
ResultCode preferenceFormRequest(HostContext& host);
ResultCode storePreferencesRequest(HostContext& host);

// Dispatches on host.request; unknown requests answer "MUnF".
ResultCode dispatchRequest(HostContext& host);
