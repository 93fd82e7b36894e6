// The module's only export.
#include "core/dispatch.h"

#if defined(_WIN32)
#define JEV_EXPORT __declspec(dllexport)
#else
#define JEV_EXPORT __attribute__((visibility("default")))
#endif

// No exception may reach the host: whatever escapes a request answers "MUnk".
extern "C" JEV_EXPORT uint32_t JEV_STDCALL ProcessJEVRequest(HostContext* host)
{
    if (host == nullptr)
        return result::kUnknownFailure;
    try {
        return dispatchRequest(*host);
    } catch (...) {
        return result::kUnknownFailure;
    }
}
