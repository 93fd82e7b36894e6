// jevToken and jevInlineToken: a visitor token carried in links as the path argument
// "jevToken", with further path arguments if the page asks. jevToken rewrites every HREF and
// ACTION inside the markup of its body; jevInlineToken rewrites one URL. Names and values go
// into links URL-encoded, so visitor data can neither leave the attribute nor add arguments.
#include <algorithm>
#include <mutex>
#include <optional>

#include "core/cgi_variables.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "datetime/calendar.h"
#include "foundation/array.h"
#include "foundation/ipv4_address.h"
#include "foundation/random.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

// Name of the path argument that carries the token, both when it is read from the request and when
// it is written into links.
const JEVString kTokenArgument("jevToken");
const JEVIdentifier kModeParam("mode");
const JEVIdentifier kUrlParam("url");
const JEVIdentifier kNameParam("pathArgumentName");
const JEVIdentifier kValueParam("pathArgumentValue");
const JEVIdentifier kPathArgumentsOnly("addPathArgumentsOnly");
const JEVIdentifier kTokenWithPathArguments("addTokenWithPathArguments");

// The token generator, shared by every request, created once and guarded by its lock.
struct TokenState {
    std::mutex lock;
    JEVRandomGenerator generator;
    // Bumped for every token, so two tokens made in the same second for the same page and address
    // still differ.
    uint32_t counter = 0;
    // The last token handed out; newToken compares against it so the same text is never returned
    // twice in a row.
    JEVString previous;
};

TokenState& tokenState()
{
    // A function-local static is built on first use, and the language makes that construction
    // happen once even with concurrent callers.
    static TokenState state;
    return state;
}

// Builds the token from the client's IPv4 address, the page id, the seconds since midnight and the
// counter, each written in one random radix and joined without separators.
JEVString newToken(HostContext& host)
{
    const JEVDateTime now = JEVDateTime::now();
    // Seconds since midnight: 01:02:03 gives (1*60+2)*60+3 = 3723.
    const uint32_t seconds = (now.hour() * 60 + now.minute()) * 60 + now.second();
    JEVIPv4Address client;
    // An address that does not parse as IPv4 contributes 0.
    const uint32_t address = client.parse(host::cgiVariable(host, cgi::kRemoteAddress)) ? client.address() : 0;
    const uint32_t page = host::pageId(host);

    TokenState& state = tokenState();
    // The lock is held from drawing the radix to storing previous, so the generator, counter and
    // previous change together.
    std::lock_guard guard(state.lock);
    // The radix ends between 20 and 36. Each pass adds a random byte, reduces modulo 256 and then
    // 37, and repeats while the result is below 20. From 0, a byte of 200 gives 15, so the loop
    // runs again; adding 10 then gives 25, which is kept.
    uint32_t radix = 0;
    do
        radix = (radix + (state.generator.next() & 0xFF)) % 256 % 37;
    while (radix < 20);
    JEVString token = formatUnsigned(address, radix, 1);
    token.append(formatUnsigned(page, radix, 1)).append(formatUnsigned(seconds, radix, 1));
    token.append(formatUnsigned(++state.counter, radix, 1));
    // Appending more counter digits lengthens the text until it differs from the previous token.
    while (token == state.previous)
        token.append(formatUnsigned(++state.counter, radix, 1));
    state.previous = token;
    return token;
}

// Name-value pairs kept in name order; the first pair seen for a name wins.
class SortedPairs {
public:
    // Scans linearly to the first name not less than the new one. An equal name there was added
    // earlier and is ignored. Both arrays insert at the same index, so names_[i] and values_[i]
    // stay paired; names a,c plus b gives a,b,c.
    void add(const JEVString& name, const JEVString& value)
    {
        uint32_t at = 0;
        while (at < names_.count() && names_[at].compare(name) == CompareResult::Less)
            ++at;
        if (at < names_.count() && names_[at] == name)
            return;
        names_.insertAt(name, at);
        values_.insertAt(value, at);
    }

    void appendTo(JEVString& arguments) const
    {
        for (uint32_t i = 0; i < names_.count(); ++i) {
            // '&' goes before a pair only when something precedes it, so appending to jevToken=x
            // gives jevToken=x&a=1, and appending to empty text gives a=1.
            if (!arguments.isEmpty())
                arguments.append('&');
            arguments.append(percentEncode(names_[i])).append('=').append(percentEncode(values_[i]));
        }
    }

private:
    JEVArray<JEVString> names_;
    JEVArray<JEVString> values_;
};

// Collects the tag's pathArgumentName/pathArgumentValue pairs first, then the request's path
// arguments unless tagPairsOnly is set. Since the first pair for a name wins, a tag pair overrides
// a request argument with the same name. The request's jevToken is skipped unless keepRequestToken
// is set, so it does not appear beside the token the caller already wrote.
void addPathArguments(HostContext& host, bool keepRequestToken, bool tagPairsOnly, JEVString& arguments)
{
    SortedPairs pairs;
    JEVIdentifier name, nextName;
    JEVString value, nextValue;
    for (uint32_t index = 0; parameterAt(host, index, name, value); ++index) {
        // A name pairs with the value right after it; anything else drops the name.
        while (name == kNameParam && parameterAt(host, index + 1, nextName, nextValue) && nextName == kNameParam) {
            // Of several names in a row only the last is kept: names a and b followed by value 1
            // give the pair b=1.
            ++index;
            value = nextValue;
        }
        if (name != kNameParam || !parameterAt(host, index + 1, nextName, nextValue) || nextName != kValueParam)
            continue;
        pairs.add(value, nextValue);
        ++index;
    }
    if (!tagPairsOnly) {
        NamedValue entry;
        for (uint32_t index = 0; host::pathArgumentAt(host, index, entry); ++index)
            if (keepRequestToken || !entry.name.equals(kTokenArgument, CaseInsensitive))
                pairs.add(entry.name, entry.value);
    }
    pairs.appendTo(arguments);
}

// EndsWithSlash reports that nothing was inserted because the insertion point follows a '/'.
enum class UrlChange { Changed, Unchanged, EndsWithSlash };

// Puts the arguments into the URL that runs from `start` to `end` of the text; `end` moves
// past what was inserted.
UrlChange addArgumentsToUrl(JEVString& text, const JEVString& arguments, uint32_t start, uint32_t& end, HostContext& host)
{
    if (text.substring(start, end - start).startsWith("mailto:", CaseInsensitive))
        return UrlChange::Unchanged;
    uint32_t hash = kNoLimit, question = kNoLimit;
    text.find('#', start, kNoLimit, 0, hash);
    if (hash != kNoLimit && hash == start + 1)
        return UrlChange::Unchanged;
    // question ends one past the '?', which is where the arguments go ahead of an existing query.
    if (text.find('?', start, kNoLimit, 0, question))
        ++question;
    // The insertion point is the earliest of the '#', the byte after '?', and the URL end.
    // page.html?x=1 gets jevToken=ab& after the '?'; page.html#top gets ?jevToken=ab before the
    // '#'; page.html gets it at the end.
    const uint32_t point = std::min({ hash, question, end });
    const uint8_t before = point > 0 ? text.charAt(point - 1) : 0;
    if (before == '/')
        return UrlChange::EndsWithSlash;
    // Right after '?' the arguments lead the existing query and need a trailing '&'; anywhere else
    // they open a new query with '?'.
    JEVString inserted = before == '?' ? JEVString(arguments).append('&') : JEVString("?").append(arguments);
    // For #top with script /cgi/run.exe the result is run.exe?jevToken=ab#top. Only the part after
    // the last '/' is used, or the whole script name when it has no '/'.
    if (hash == start) {
        // A bare anchor keeps pointing at the current script.
        const JEVString script = host::cgiVariable(host, cgi::kScriptName);
        uint32_t slash;
        inserted.insert(script.find('/', kNoLimit, kNoLimit, Backward, slash) ? script.substring(slash + 1) : script, 0);
    }
    text.insert(inserted, point);
    // Keeps end behind the URL, so the caller resumes past the inserted text rather than inside
    // it.
    end += inserted.length();
    return UrlChange::Changed;
}

// ---- The tag scanner: markup tags apart from text -------------------------------------------

enum class ScanState { Start, Text, AfterOpen, Own1, Own2, Own3, AfterSlash, Close1, Close2, Close3, Name, Attr, Space, Equals, Quoted };

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetterOrDigit(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isLetter(uint8_t c, char upper) { return c == uint8_t(upper) || c == uint8_t(upper + ('a' - 'A')); }

// The state after `c` within a tag; Start when the tag ends with it.
ScanState nextInTag(ScanState state, uint8_t c)
{
    // After '<', a '/' starts a closing tag and 'J' may start the JEV name. Any other letter or
    // digit starts an ordinary name, and anything else means the '<' was text. The Own and Close
    // states follow J, E and V in either case and fall back to Name on any other byte.
    switch (state) {
    case ScanState::AfterOpen:
        if (c == '/')
            return ScanState::AfterSlash;
        if (isLetter(c, 'J'))
            return ScanState::Own1;
        return isLetterOrDigit(c) ? ScanState::Name : ScanState::Text;
    case ScanState::Own1: return isLetter(c, 'E') ? ScanState::Own2 : ScanState::Name;
    case ScanState::Own2: return isLetter(c, 'V') ? ScanState::Own3 : ScanState::Name;
    case ScanState::Own3: return c == '>' ? ScanState::Start : ScanState::Name;
    case ScanState::AfterSlash: return isLetter(c, 'J') ? ScanState::Close1 : ScanState::Name;
    case ScanState::Close1: return isLetter(c, 'E') ? ScanState::Close2 : ScanState::Name;
    case ScanState::Close2: return isLetter(c, 'V') ? ScanState::Close3 : ScanState::Name;
    case ScanState::Close3: return c == '>' ? ScanState::Start : ScanState::Name;
    case ScanState::Name: return isBlank(c) ? ScanState::Attr : (c == '>' ? ScanState::Start : ScanState::Name);
    case ScanState::Attr:
        if (isBlank(c))
            return ScanState::Space;
        return c == '=' ? ScanState::Equals : (c == '>' ? ScanState::Start : ScanState::Attr);
    case ScanState::Space: return c == '=' ? ScanState::Equals : (c == '>' ? ScanState::Start : ScanState::Space);
    // Only a quote right after '=' enters Quoted, and Quoted leaves only on the closing quote, so
    // a '>' inside such a value does not end the tag.
    case ScanState::Equals: return c == '"' ? ScanState::Quoted : ScanState::Attr;
    case ScanState::Quoted: return c == '"' ? ScanState::Attr : ScanState::Quoted;
    default: return ScanState::Text;
    }
}

// Adds the arguments to every URL of one attribute in a tag segment.
void rewriteAttribute(JEVString& tag, const char* attribute, const JEVString& arguments, HostContext& host)
{
    const uint32_t length = uint32_t(std::char_traits<char>::length(attribute));
    uint32_t at = 0, found;
    // The search text includes the =", so only a value quoted right after the equals sign is
    // found. The search ignores case, so href=" matches too.
    while (tag.find(attribute, at, kNoLimit, CaseInsensitive, found)) {
        const uint32_t start = found + length;
        uint32_t end;
        if (!tag.find('"', start, kNoLimit, 0, end))
            return;
        // An insertion point after '/' stops rewriting this attribute for the rest of the tag.
        if (addArgumentsToUrl(tag, arguments, start, end, host) == UrlChange::EndsWithSlash)
            return;
        // Resumes after the URL and anything inserted into it, so inserted arguments are never
        // rewritten again.
        at = end;
    }
}

// Splits the body into text and tag segments and rewrites HREF and ACTION only in tag segments.
// The body a <b href="x">c yields a and a space, then the tag, which is flushed at its '>', then
// c.
JEVString rewriteLinks(const JEVString& body, const JEVString& arguments, HostContext& host)
{
    JEVString result, segment;
    bool isTag = false;
    const auto flush = [&] {
        if (isTag) {
            rewriteAttribute(segment, "HREF=\"", arguments, host);
            rewriteAttribute(segment, "ACTION=\"", arguments, host);
        }
        result.append(segment);
        segment.clear();
    };
    ScanState state = ScanState::Start;
    for (uint32_t i = 0; i < body.length(); ++i) {
        const uint8_t c = body.charAt(i);
        // A '<' in text closes the text segment, so the new segment begins with the '<'.
        if (state == ScanState::Text && c == '<') {
            flush();
            state = ScanState::Start;
        }
        segment.append(char(c));
        if (state == ScanState::Start) {
            isTag = c == '<';
            state = isTag ? ScanState::AfterOpen : ScanState::Text;
            continue;
        }
        if (state == ScanState::Text)
            continue;
        state = nextInTag(state, c);
        if (state == ScanState::Text)
            isTag = false;  // "<" followed by something no tag starts with: text after all
        if (state == ScanState::Start)
            flush();
    }
    // Emits what is left; an unclosed tag at the end is still rewritten because isTag stays set.
    flush();
    return result;
}

}  // namespace

// Uses the request's jevToken path argument when present, otherwise a new token; an empty token
// adds no jevToken argument.
ResultCode tokenTag(HostContext& host, JEVString& output, bool& inlineToken)
{
    JEVString token;
    if (!host::pathArgument(host, kTokenArgument, 0, token))
        token = newToken(host);
    JEVString arguments;
    if (!token.isEmpty())
        arguments.append(kTokenArgument).append('=').append(percentEncode(token));
    JEVIdentifier mode;
    if (optionalIdentifier(host, kModeParam, mode, JEVIdentifier(""))) {
        // addPathArgumentsOnly drops the token argument and writes the tag pairs and every request
        // path argument, including the request's own jevToken.
        if (mode == kPathArgumentsOnly) {
            arguments.clear();
            addPathArguments(host, true, false, arguments);
        } else {
            // Other modes keep the token and skip the request's jevToken. Request path arguments
            // are added only for addTokenWithPathArguments; any other mode adds just the tag
            // pairs.
            addPathArguments(host, false, mode != kTokenWithPathArguments, arguments);
        }
    }
    // The inline form requires the url parameter; when there are no arguments the URL is written
    // unchanged.
    if (inlineToken) {
        JEVString url;
        if (!requiredText(host, kUrlParam, url))
            return result::kMissingParameter;
        uint32_t end = url.length();
        if (!arguments.isEmpty())
            addArgumentsToUrl(url, arguments, 0, end, host);
        output.append(url);
        return result::kSuccess;
    }
    const JEVString body = tagBody(host);
    output.append(arguments.isEmpty() ? body : rewriteLinks(body, arguments, host));
    return result::kSuccess;
}
