// One small function per operation of the host callback. Nothing else in the module calls the
// callback. No function here throws on a host failure: each turns it into false, the caller's
// default or empty text, and none hands the host's failure code on.
#pragma once

#include <cstdint>

#include <jev/abi.h>
#include "foundation/string.h"

enum class LogLevel : uint32_t {
    Note = selector::kLogNote,
    Warning = selector::kLogWarning,
    Error = selector::kLogError,
    Failure = selector::kLogFailure,
};

// A name and value read by position (tag parameters, arguments, page variables).
struct NamedValue {
    JEVString name;
    JEVString value;
};

namespace host {

// Output and logging.
bool writePage(HostContext& host, const JEVString& text);  // empty text is not sent
bool writeLog(HostContext& host, const JEVString& line, LogLevel level);
bool reportError(HostContext& host, const JEVString& message, const JEVString& hint);

// Registration.
bool registerModuleName(HostContext& host, const JEVString& name);
bool registerModuleVersion(HostContext& host, const JEVString& version);
bool registerModuleAuthor(HostContext& host, const JEVString& author);
bool registerVersionTracker(HostContext& host, const JEVString& url);
bool registerTag(HostContext& host, const JEVString& name, uint32_t kind);
// On success `name` becomes the name under which the host registered the action.
bool registerAction(HostContext& host, JEVString& name);

// The current page, tag and action.
uint32_t pageId(HostContext& host);
JEVString tagName(HostContext& host);
// By-name lookups leave `value` untouched (the caller's default) when the host has nothing.
bool tagParameter(HostContext& host, const JEVString& name, uint32_t occurrence, JEVString& value);
bool tagParameterAt(HostContext& host, uint32_t index, NamedValue& entry);
uint32_t tagParameterCount(HostContext& host);
JEVString tagBody(HostContext& host);
JEVString actionName(HostContext& host);

// Request data.
bool pathArgument(HostContext& host, const JEVString& name, uint32_t occurrence, JEVString& value);
bool pathArgumentAt(HostContext& host, uint32_t index, NamedValue& entry);
uint32_t pathArgumentCount(HostContext& host);
bool formArgument(HostContext& host, const JEVString& name, uint32_t occurrence, JEVString& value);
bool formArgumentAt(HostContext& host, uint32_t index, NamedValue& entry);
uint32_t formArgumentCount(HostContext& host);
JEVString cgiVariable(HostContext& host, const JEVString& name);
JEVString cookie(HostContext& host, const JEVString& name);
JEVString regionPath(HostContext& host);
JEVString virtualHost(HostContext& host);

// Page variables.
bool setPageVariable(HostContext& host, const JEVString& name, const JEVString& value);
bool pageVariable(HostContext& host, const JEVString& name, JEVString& value);
bool pageVariableAt(HostContext& host, uint32_t index, NamedValue& entry);
uint32_t pageVariableCount(HostContext& host);

// The response. Status numbers other than 200, 302, 401 and 404 are sent as 200.
bool setResponseStatus(HostContext& host, uint16_t status, const JEVString& reason);
// Refused (false, nothing sent) when the name or the value holds a control byte.
bool setResponseHeader(HostContext& host, const JEVString& name, const JEVString& value);
// True when the text holds a byte below 0x20 or 0x7F.
bool holdsControlByte(const JEVString& text);
bool setRedirectUrl(HostContext& host, const JEVString& url);

// Locations. resolveFileLocation replaces `location` by the resolved path on success.
JEVString mapUrlToPhysicalPath(HostContext& host, const JEVString& url);
bool resolveFileLocation(HostContext& host, JEVString& location);

// Region preferences.
bool regionPreference(HostContext& host, const JEVString& name, JEVString& value);
bool setRegionPreference(HostContext& host, const JEVString& name, const JEVString& value);
bool removeRegionPreference(HostContext& host, const JEVString& name);

}  // namespace host
