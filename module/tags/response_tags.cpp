// jevRedirect, jevSetResponseHeader and jevInlineDoNotProcess: tags that act on the response
// or on the host's processing rather than writing visible text.
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kUrlParam("url");
const JEVIdentifier kNameParam("name");
const JEVIdentifier kDataParam("data");

// 302 Found, sent with an empty reason text.
constexpr uint16_t kFoundStatus = 302;
const char* const kStopMarker = "<jevStop>";
const char* const kDoNotProcessOpen = "<jevDoNotProcess>";
const char* const kDoNotProcessClose = "</jevDoNotProcess>";

}  // namespace

ResultCode redirectTag(HostContext& host, JEVString& output)
{
    JEVString url;
    if (!requiredText(host, kUrlParam, url))
        return result::kMissingParameter;
    host::setResponseStatus(host, kFoundStatus, JEVString());
    host::setRedirectUrl(host, url);
    // Replaces the output with the stop marker instead of appending to it.
    output.assign(kStopMarker);
    return result::kSuccess;
}

ResultCode setResponseHeaderTag(HostContext& host, JEVString& output)
{
    // Cleared first, so the tag writes nothing, even when "name" is missing.
    output.clear();
    JEVString name;
    if (!requiredText(host, kNameParam, name))
        return result::kMissingParameter;
    // The tag's body becomes the header's value, as it is.
    host::setResponseHeader(host, name, tagBody(host));
    return result::kSuccess;
}

ResultCode inlineDoNotProcessTag(HostContext& host, JEVString& output)
{
    // With no "data", the output is just the opening marker followed by the closing one.
    output.assign(kDoNotProcessOpen).append(optionalText(host, kDataParam, JEVString())).append(kDoNotProcessClose);
    return result::kSuccess;
}
