// jevAuthenticate and jevCloak: Basic authentication against credentials written in the tag,
// and a body shown only to clients whose address or host name a pattern or a client list
// admits.
#include <algorithm>

#include "core/cgi_variables.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "files/file_stream.h"
#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kUsernameParam("username");
const JEVIdentifier kPasswordParam("password");
const JEVIdentifier kAllowedParam("allowedIP");
const JEVIdentifier kClientListParam("clientListLocation");
constexpr uint16_t kUnauthorisedStatus = 401;
const char* const kClientListHint = "Please specify an existing client list file within this region.";

// Compares every byte whatever the first difference, so the time tells nothing of the secret.
bool sameSecret(const JEVString& given, const JEVString& expected)
{
    // Starting from the XOR of the lengths keeps texts of different lengths unequal even when
    // every compared byte agrees, as "ab" against "ab" followed by a zero byte: the bytes all
    // match, but 2 ^ 3 = 1 is already non-zero.
    uint32_t difference = given.length() ^ expected.length();
    const uint32_t length = std::max(given.length(), expected.length());
    for (uint32_t i = 0; i < length; ++i) {
        // Past the end of the shorter text a zero stands in for the byte, so the loop always runs
        // the longer length.
        const uint8_t a = i < given.length() ? given.charAt(i) : 0;
        const uint8_t b = i < expected.length() ? expected.charAt(i) : 0;
        difference |= uint32_t(a ^ b);
    }
    return difference == 0;
}

JEVString componentAt(const JEVFieldSplitter& components, uint32_t index)
{
    // An index past the last component gives empty text, which a non-empty pattern part never
    // equals.
    return index < components.count() ? components.field(index) : JEVString();
}

// A pattern is an address or host name, "*" standing for whole "."-separated components.
bool matchesPattern(const JEVString& pattern, const JEVString& hostName, const JEVString& address)
{
    // An empty pattern would otherwise equal an empty host name, so it never admits anyone.
    if (pattern.isEmpty())
        return false;
    if (pattern.equals(address, CaseInsensitive) || pattern.equals(hostName, CaseInsensitive))
        return true;
    if (!pattern.contains('*'))
        return false;
    const JEVFieldSplitter patternParts(pattern, ".");
    const JEVFieldSplitter addressParts(address, ".");
    const JEVFieldSplitter hostParts(hostName, ".");
    for (uint32_t i = 0; i < patternParts.count(); ++i) {
        const JEVString part = patternParts.field(i);
        if (part != "*" && !part.equals(componentAt(addressParts, i), CaseInsensitive)
            && !part.equals(componentAt(hostParts, i), CaseInsensitive))
            return false;
    }
    return true;
}

bool isNameByte(uint8_t c)
{
    // Letters, digits, '.' and '-' are the bytes that can belong to an address or a host name, so
    // they cannot bound an entry.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// True when `entry` stands in the text as a whole entry: bounded on both sides by the text's
// ends or by bytes that cannot belong to an address or host name, so 10.0.0.12 does not admit
// 10.0.0.1.
bool listsWholeEntry(const JEVString& text, const JEVString& entry)
{
    if (entry.isEmpty())
        return false;
    uint32_t at = 0, found;
    while (text.find(entry, at, kNoLimit, CaseInsensitive, found)) {
        const uint32_t after = found + entry.length();
        const bool startBounded = found == 0 || !isNameByte(text.charAt(found - 1));
        const bool endBounded = after >= text.length() || !isNameByte(text.charAt(after));
        if (startBounded && endBounded)
            return true;
        at = found + 1;
    }
    return false;
}

bool inClientList(HostContext& host, const JEVString& hostName, const JEVString& address, ResultCode& answer)
{
    // Without clientListLocation the client is refused and no error is reported.
    JEVString location = optionalText(host, kClientListParam, JEVString());
    if (location.isEmpty())
        return false;
    // resolveFileLocation rewrites `location` in place; on failure the error goes into `answer`
    // with kNotAuthorised, and the client is refused.
    if (!host::resolveFileLocation(host, location)) {
        answer = reportError(host, "The specified client list file either does not exist or exists outside of this region.",
            kClientListHint, result::kNotAuthorised);
        return false;
    }
    const JEVFileSystemItem file(location);
    if (!file.isFile()) {
        answer = reportError(host, "The specified client list file does not exist .", kClientListHint, result::kNotAuthorised);
        return false;
    }
    JEVFileStream* stream = JEVFileStream::open(file, JEVFileStream::ReadOnly);
    // A file that cannot be opened refuses the client without a report.
    if (stream == nullptr)
        return false;
    const JEVByteBuffer content = stream->readAll();
    // The stream is owned here and freed as soon as the whole content has been read.
    delete stream;
    const JEVString text(content.data(), content.size());
    // An empty host name never admits, because listsWholeEntry rejects empty entries.
    return listsWholeEntry(text, hostName) || listsWholeEntry(text, address);
}

}  // namespace

ResultCode authenticateTag(HostContext& host, JEVString& output)
{
    // Cleared first, so the tag writes nothing whatever the outcome.
    output.clear();
    JEVString username, password;
    if (!requiredText(host, kUsernameParam, username) || !requiredText(host, kPasswordParam, password))
        return result::kMissingParameter;
    // The challenge header is set before the check, so it is sent on success as well as on
    // refusal; the realm is the script name.
    host::setResponseHeader(host, "WWW-Authenticate",
        JEVString("Basic realm=\"").append(host::cgiVariable(host, cgi::kScriptName)).append('"'));
    // By the host's convention AUTH_TYPE carries the Basic-authentication password.
    const bool userMatches = sameSecret(host::cgiVariable(host, cgi::kRemoteUser), username);
    const bool passwordMatches = sameSecret(host::cgiVariable(host, cgi::kPassword), password);
    // Both comparisons have already run, so a wrong user name takes as long as a wrong password.
    if (userMatches && passwordMatches)
        return result::kSuccess;
    // A mismatch sets status 401 with this message and answers kNotAuthorised.
    host::setResponseStatus(host, kUnauthorisedStatus, "Sorry, but you are not authorized to access this information.");
    return result::kNotAuthorised;
}

ResultCode cloakTag(HostContext& host, JEVString& output)
{
    const JEVString hostName = host::cgiVariable(host, cgi::kRemoteHost);
    const JEVString address = host::cgiVariable(host, cgi::kRemoteAddress);
    bool allowed = false;
    JEVString patterns;
    for (uint32_t occurrence = 0; !allowed && optionalText(host, kAllowedParam, patterns, JEVString(), occurrence);
         ++occurrence) {
        const JEVFieldSplitter pieces(patterns, ",");
        for (uint32_t i = 0; i < pieces.count() && !allowed; ++i) {
            JEVString pattern = pieces.field(i);
            allowed = matchesPattern(trimWhiteSpace(pattern), hostName, address);
        }
    }
    // The answer stays kSuccess unless the client list reports an error. A refused client gets no
    // body, and the output is left as it was.
    ResultCode answer = result::kSuccess;
    if (!allowed)
        allowed = inClientList(host, hostName, address, answer);
    if (allowed)
        output.append(tagBody(host));
    return answer;
}
