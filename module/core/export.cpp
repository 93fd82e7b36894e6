// The module's only export.
#include <jev/abi.h>

#include "core/dispatch.h"

// No exception may reach the host: whatever escapes a request answers "MUnk".
extern "C" JEV_API uint32_t JEV_STDCALL ProcessJEVRequest(HostContext* host)
{
    if (host == nullptr)
        return result::kUnknownFailure;
    try {
        return dispatchRequest(*host);
    } catch (...) {
        return result::kUnknownFailure;
    }
}
