// jevRequest, jevPathArgument and jevPostArgument/jevFieldContent: request data written into
// the page, encoded as the "encoding" parameter says (HTML entities unless the page asks
// otherwise). The page author's own default value is written as it is.
#include "core/cgi_variables.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "foundation/text_utilities.h"
#include "tags/echo_encoding.h"
#include "tags/handlers.h"
#include "tags/list_modes.h"

namespace {

// Parameter names: jevRequest reads only "data"; the argument tags read the other four.
const JEVIdentifier kDataParam("data");
const JEVIdentifier kNameParam("name");
const JEVIdentifier kDefaultValueParam("defaultValue");
const JEVIdentifier kModeParam("mode");
const JEVIdentifier kDelimiterParam("delimiter");


// Reported by requestTag when "data" matches no keyword in kRequestItems.
const char* const kInvalidRequestMessage = "The data request is invalid.";
const char* const kInvalidRequestHint = "Please specify a valid data request.";

// Where a keyword's value comes from: the CGI variable named in its item, the host's virtual host,
// or the page id.
enum class Source { Cgi, VirtualHost, PageId };

struct RequestItem {
    JEVIdentifier keyword;
    Source source;
    // Read only for Source::Cgi entries; null for the other sources.
    const char* cgiVariable;
};

// Searched from the top by requestTag, which stops at the first keyword equal to "data".
const RequestItem kRequestItems[] = {
    { "username"_id, Source::Cgi, cgi::kRemoteUser },
    { "password"_id, Source::Cgi, cgi::kPassword },
    { "clientAddress"_id, Source::Cgi, cgi::kRemoteHost },
    { "serverAddress"_id, Source::Cgi, "SERVER_NAME" },
    { "serverPort"_id, Source::Cgi, "SERVER_PORT" },
    { "scriptName"_id, Source::Cgi, cgi::kScriptName },
    { "contentType"_id, Source::Cgi, "CONTENT_TYPE" },
    { "referrer"_id, Source::Cgi, cgi::kReferrer },
    { "userAgent"_id, Source::Cgi, "HTTP_USER_AGENT" },
    { "method"_id, Source::Cgi, "REQUEST_METHOD" },
    { "clientIP"_id, Source::Cgi, cgi::kRemoteAddress },
    { "queryString"_id, Source::Cgi, "QUERY_STRING" },
    { "virtualHost"_id, Source::VirtualHost, nullptr },
    { "pageID"_id, Source::PageId, nullptr },
};

// The host operations behind one family of arguments.
struct ArgumentSource {
    // Looks up a name's occurrence by its index and returns false once there are no more
    // occurrences; the collecting loop stops there.
    bool (*byName)(HostContext&, const JEVString&, uint32_t, JEVString&);
    // Yields the name and value at an index and returns false past the last one, which ends the
    // list loop.
    bool (*byPosition)(HostContext&, uint32_t, NamedValue&);
};

// Path arguments and form arguments; jevPostArgument and jevFieldContent both use the form pair.
constexpr ArgumentSource kPathArguments { host::pathArgument, host::pathArgumentAt };
constexpr ArgumentSource kFormArguments { host::formArgument, host::formArgumentAt };

ResultCode argumentTag(HostContext& host, JEVString& output, const ArgumentSource& source)
{
    JEVString name;
    const bool nameGiven = optionalText(host, kNameParam, name, JEVString());
    const JEVString fallback = optionalText(host, kDefaultValueParam, JEVString());
    JEVIdentifier mode;
    // Defaults to an empty identifier, which listModeOf maps to ListMode::None.
    const bool modeGiven = optionalIdentifier(host, kModeParam, mode, JEVIdentifier(""));
    const ListMode list = listModeOf(mode);
    // Read in every mode, because in single-name mode it joins the repeated occurrences of that
    // name.
    const JEVString delimiter = listDelimiter(host, kDelimiterParam, list);
    // Fails only when there is no non-empty mode and no name. A mode given with an unknown value
    // and no name falls through to a by-name lookup with an empty name.
    if ((!modeGiven || mode.name().isEmpty()) && !nameGiven)
        return result::kMissingParameter;
    EchoEncoding encoding;
    if (!echoEncodingOf(host, encoding))
        return result::kInvalidKeyword;

    JEVString collected;
    // List mode walks every argument by position. Name and value are each encoded before they are
    // joined, so with Both, two arguments a=1 and b=2 give "a: 1", CR LF, "b: 2".
    if (list != ListMode::None) {
        NamedValue entry;
        for (uint32_t index = 0; source.byPosition(host, index, entry); ++index)
            appendListEntry(collected, delimiter, list, encodeEcho(entry.name, encoding), encodeEcho(entry.value, encoding));
    } else {
        JEVString value;
        // Joins every occurrence of the name. The unencoded fallback is used only when nothing was
        // collected: no occurrence at all, or only ones that encode to empty.
        for (uint32_t occurrence = 0; source.byName(host, name, occurrence, value); ++occurrence)
            appendListItem(collected, delimiter, encodeEcho(value, encoding));
        if (collected.isEmpty())
            collected = fallback;
    }
    // Appended; anything already in output stays before it.
    output.append(collected);
    return result::kSuccess;
}

}  // namespace

ResultCode requestTag(HostContext& host, JEVString& output)
{
    JEVIdentifier data;
    if (!requiredIdentifier(host, kDataParam, data))
        return result::kMissingParameter;
    EchoEncoding encoding;
    if (!echoEncodingOf(host, encoding))
        return result::kInvalidKeyword;
    for (const RequestItem& item : kRequestItems) {
        if (item.keyword != data)
            continue;
        JEVString value;
        switch (item.source) {
        case Source::Cgi: value = host::cgiVariable(host, item.cgiVariable); break;
        case Source::VirtualHost: value = host::virtualHost(host); break;
        // The numeric page id is turned into text with formatUnsigned.
        case Source::PageId: value = formatUnsigned(host::pageId(host), 10, 1); break;
        }
        output.append(encodeEcho(value, encoding));
        return result::kSuccess;
    }
    // Clears the whole output, not only this tag's part, before the unknown keyword is reported.
    output.clear();
    return reportError(host, kInvalidRequestMessage, kInvalidRequestHint, result::kUnknownFailure);
}

ResultCode pathArgumentTag(HostContext& host, JEVString& output) { return argumentTag(host, output, kPathArguments); }

ResultCode fieldContentTag(HostContext& host, JEVString& output) { return argumentTag(host, output, kFormArguments); }
