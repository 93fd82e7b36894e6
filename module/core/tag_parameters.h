// Typed readers of the current tag's parameters and body, and the error reports that go to the
// page author. Tag handlers read everything through these, never through the host directly.
#pragma once

#include <cstdint>

#include "core/host_calls.h"
#include "foundation/decimal.h"
#include "foundation/identifier.h"
#include "foundation/string.h"

// Optional readers: true when the host reports the parameter (even with an empty value); the
// result always holds a value, the fallback when the parameter is absent. `occurrence` counts
// equally named parameters from 0, for tags that take a parameter more than once.
bool optionalIdentifier(HostContext& host, const JEVIdentifier& parameter, JEVIdentifier& result,
    const JEVIdentifier& fallback, uint32_t occurrence = 0);
bool optionalText(HostContext& host, const JEVIdentifier& parameter, JEVString& result,
    const JEVString& fallback, uint32_t occurrence = 0);
bool optionalInteger(HostContext& host, const JEVIdentifier& parameter, int32_t& result,
    int32_t fallback, uint32_t occurrence = 0);
bool optionalBoolean(HostContext& host, const JEVIdentifier& parameter, bool& result, bool fallback,
    uint32_t occurrence = 0);
bool optionalDecimal(HostContext& host, const JEVIdentifier& parameter, JEVDecimal& result,
    const JEVDecimal& fallback, uint32_t occurrence = 0);

// Shorthands that give the value alone.
JEVString optionalText(HostContext& host, const JEVIdentifier& parameter, const JEVString& fallback);
int32_t optionalInteger(HostContext& host, const JEVIdentifier& parameter, int32_t fallback);
bool optionalBoolean(HostContext& host, const JEVIdentifier& parameter, bool fallback);

// Required readers: when the parameter is absent they send the standard missing-parameter
// report and answer false; the handler then returns result::kMissingParameter.
bool requiredIdentifier(HostContext& host, const JEVIdentifier& parameter, JEVIdentifier& result,
    uint32_t occurrence = 0);
bool requiredText(HostContext& host, const JEVIdentifier& parameter, JEVString& result,
    uint32_t occurrence = 0);
bool requiredInteger(HostContext& host, const JEVIdentifier& parameter, int32_t& result,
    uint32_t occurrence = 0);

// The parameter at a 0-based position, its name keyed without regard to case; false past the
// last one the host gives.
bool parameterAt(HostContext& host, uint32_t index, JEVIdentifier& name, JEVString& value);
uint32_t parameterCount(HostContext& host);
JEVString tagBody(HostContext& host);
JEVString tagName(HostContext& host);

// Sends the standard report for a required parameter the current tag lacks.
void reportMissingParameter(HostContext& host, const JEVIdentifier& parameter);

// Sends a report (message and hint are HTML text) and gives back `code` for the handler to
// return.
ResultCode reportError(HostContext& host, const JEVString& message, const JEVString& hint, ResultCode code);
// The same, with the message also written to the host log at error level (database failures).
ResultCode reportAndLogError(HostContext& host, const JEVString& message, const JEVString& hint, ResultCode code);
