// Every tag and action handler of the module, by family.
#pragma once

#include "core/tag_table.h"

// Access control.
ResultCode authenticateTag(HostContext& host, JEVString& output);
ResultCode cloakTag(HostContext& host, JEVString& output);
// Small output tags.
ResultCode buttonTag(HostContext& host, JEVString& output);
ResultCode linkTag(HostContext& host, JEVString& output);
ResultCode listTag(HostContext& host, JEVString& output);
ResultCode randomNumberTag(HostContext& host, JEVString& output);
// Stored data.
ResultCode counterTag(HostContext& host, JEVString& output);
ResultCode dynamicListTag(HostContext& host, JEVString& output);
ResultCode dynamicPopupTag(HostContext& host, JEVString& output);
ResultCode guestbookTag(HostContext& host, JEVString& output);
// Dates: one handler for jevDate and jevTime, which asks the host for the tag's name.
ResultCode dateTimeTag(HostContext& host, JEVString& output, const TagInvocation& invocation);
ResultCode julianDayTag(HostContext& host, JEVString& output);
// Cookies and encryption.
ResultCode encryptUrlTag(HostContext& host, JEVString& output);
ResultCode getCookieTag(HostContext& host, JEVString& output);
ResultCode setCookieTag(HostContext& host, JEVString& output);
ResultCode pgpTag(HostContext& host, JEVString& output);
// Request and response.
ResultCode fieldContentTag(HostContext& host, JEVString& output);  // also jevPostArgument
ResultCode pathArgumentTag(HostContext& host, JEVString& output);
ResultCode requestTag(HostContext& host, JEVString& output);
ResultCode redirectTag(HostContext& host, JEVString& output);
ResultCode setResponseHeaderTag(HostContext& host, JEVString& output);
ResultCode inlineDoNotProcessTag(HostContext& host, JEVString& output);
ResultCode infoDumperTag(HostContext& host, JEVString& output);
// Page and site variables: one handler for jevGet and jevSet.
ResultCode variableTag(HostContext& host, JEVString& output, const TagInvocation& invocation);
// Presentation and validation.
ResultCode rolloverTag(HostContext& host, JEVString& output);
ResultCode rotateTag(HostContext& host, JEVString& output);
ResultCode validateDataTag(HostContext& host, JEVString& output);
// Tokens: one handler for jevToken (flag 0) and jevInlineToken (flag 1).
ResultCode tokenTag(HostContext& host, JEVString& output, bool& inlineToken);

// Actions.
ResultCode logEntryAction(HostContext& host);
ResultCode fileServerAction(HostContext& host);
