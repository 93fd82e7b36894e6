/*
 * Wraps each host operation in a small function built on a few call shapes: output-only fetches,
 * by-name fetches, by-position pairs, counts, in-out exchanges and plain sends. The fetches and
 * exchanges go through withRetry, which repeats the call once with regrown buffers after "MBtS".
 * Before each try, the attempt lambdas restore every word the host may overwrite. Any answer other
 * than success becomes false, a caller's untouched default or empty text. Control bytes are
 * refused before a header, a header value or a redirect reaches the host.
 */
#include "core/host_calls.h"

#include <algorithm>
#include <cstring>

#include "core/host_buffers.h"

namespace {

using hostbuffer::callHost;
using hostbuffer::Input;
using hostbuffer::Output;
using hostbuffer::withRetry;

// These are starting capacities only: a longer answer is fetched again after one regrow, so they
// bound the first attempt, not the value.
constexpr uint32_t kDefaultCapacity = 32;
constexpr uint32_t kActionNameCapacity = 64;
constexpr uint32_t kTagBodyCapacity = 63;
// The status buffer carries three digits followed by zero bytes, and its size word gives the full
// 16.
constexpr uint32_t kStatusBufferSize = 16;

// A lookup whose only buffer is the output (tag name, tag body, action name, region path...).
bool fetch(HostContext& host, Selector selector, uint32_t capacity, JEVString& value)
{
    // Output starts its size word at the capacity. After "MBtS" the host has written the needed
    // capacity there, and regrow takes exactly that.
    Output out(capacity);
    if (!withRetry([&] { return callHost(host, selector, out.data(), &out.size); }, [&] { out.regrow(); }))
        return false;
    value = out.value();
    return true;
}

// Any failure, including a second "MBtS", leaves the default-constructed empty string.
JEVString fetchOrEmpty(HostContext& host, Selector selector, uint32_t capacity)
{
    JEVString value;
    fetch(host, selector, capacity, value);
    return value;
}

// A lookup by name; `occurrence` (when given) travels in the extra word.
bool fetchNamed(HostContext& host, Selector selector, const JEVString& name,
    const uint32_t* occurrence, JEVString& value)
{
    // Input keeps a reference to `name`, which stays alive for the whole call because it is the
    // caller's argument.
    Input in(name);
    Output out(kDefaultCapacity);
    uint32_t extra = 0;
    auto attempt = [&] {
        // Each attempt restores the input size and the extra word, since the host may have
        // overwritten them on the first answer. out.size needs no reset, because after regrow it
        // already equals the new capacity.
        in.reset();
        extra = occurrence ? *occurrence : 0;
        return callHost(host, selector, in.bytes(), &in.size, out.data(), &out.size,
            occurrence ? &extra : nullptr);
    };
    // Only the output is regrown; the input already carries its full length and its terminating 0.
    if (!withRetry(attempt, [&] { out.regrow(); }))
        return false;
    value = out.value();
    return true;
}

// A missing name gives empty text, so callers cannot tell an empty value from an absent one.
JEVString fetchNamedOrEmpty(HostContext& host, Selector selector, const JEVString& name)
{
    JEVString value;
    fetchNamed(host, selector, name, nullptr, value);
    return value;
}

// A lookup by 0-based position giving a name and a value.
bool fetchPair(HostContext& host, Selector selector, uint32_t index, NamedValue& entry)
{
    // After "MBtS" both buffers are regrown together, each to the size the host wrote in its own
    // size word. A buffer whose size word the host left alone keeps its capacity.
    Output name(kDefaultCapacity);
    Output value(kDefaultCapacity);
    uint32_t extra = 0;
    auto attempt = [&] {
        // The index is written again on each attempt because the host shares the extra word.
        extra = index;
        return callHost(host, selector, name.data(), &name.size, value.data(), &value.size, &extra);
    };
    auto regrow = [&] {
        name.regrow();
        value.regrow();
    };
    if (!withRetry(attempt, regrow))
        return false;
    entry.name = name.value();
    entry.value = value.value();
    return true;
}

// Counting operations answer whatever the host left in the preset word, whatever the result.
uint32_t fetchCount(HostContext& host, Selector selector)
{
    // Starting at 0 means a host that writes nothing to the word yields a count of 0.
    uint32_t count = 0;
    callHost(host, selector, nullptr, nullptr, nullptr, nullptr, &count);
    return count;
}

// An operation whose one buffer carries the text in and the host's answer out.
bool exchange(HostContext& host, Selector selector, JEVString& text, uint32_t minimumCapacity)
{
    // The buffer holds the text with its terminating 0, or the minimum capacity if that is larger.
    // For example, a 10-character name with a minimum of 32 gets 32 bytes, leaving room for a
    // longer answer.
    Output buffer(std::max(text.length() + 1, minimumCapacity));
    auto attempt = [&] {
        // The text is copied in again on each attempt, since the first answer may have overwritten
        // it. The min keeps the copy within the buffer's current capacity.
        std::memcpy(buffer.data(), text.bytes(), std::min(text.length() + 1, buffer.capacity()));
        return callHost(host, selector, buffer.data(), &buffer.size);
    };
    if (!withRetry(attempt, [&] { buffer.regrow(); }))
        return false;
    // On success the host's answer replaces `text`; on failure `text` keeps what the caller
    // passed.
    text = buffer.value();
    return true;
}

bool send(HostContext& host, Selector selector, const JEVString& first, uint32_t* extra = nullptr)
{
    Input in(first);
    // Only kSuccess counts. Any other answer, including "MBtS", gives false, because sends are
    // never retried.
    return callHost(host, selector, in.bytes(), &in.size, nullptr, nullptr, extra) == result::kSuccess;
}

bool send(HostContext& host, Selector selector, const JEVString& first, const JEVString& second)
{
    Input a(first);
    Input b(second);
    return callHost(host, selector, a.bytes(), &a.size, b.bytes(), &b.size) == result::kSuccess;
}

const char* statusText(uint16_t status)
{
    static constexpr struct { uint16_t number; const char* text; } kStatuses[] = {
        { 200, "200" }, { 302, "302" }, { 401, "401" }, { 404, "404" },
    };
    for (const auto& entry : kStatuses)
        if (entry.number == status)
            return entry.text;
    // Any other number falls back to "200", so the text always has three characters.
    return "200";
}

}  // namespace

namespace host {

bool writePage(HostContext& host, const JEVString& text)
{
    // Empty text returns true without a host call.
    if (text.isEmpty())
        return true;
    uint32_t size = text.length();  // the page write alone counts no terminating 0
    return callHost(host, selector::kWritePage, const_cast<uint8_t*>(text.bytes()), &size) == result::kSuccess;
}

bool writeLog(HostContext& host, const JEVString& line, LogLevel level)
{
    // The level reaches the host in the extra word, as its selector value.
    uint32_t code = uint32_t(level);
    return send(host, selector::kWriteLog, line, &code);
}

bool reportError(HostContext& host, const JEVString& message, const JEVString& hint)
{
    return send(host, selector::kReportError, message, hint);
}

bool registerModuleName(HostContext& host, const JEVString& name)
{
    return send(host, selector::kRegisterModuleName, name);
}

bool registerModuleVersion(HostContext& host, const JEVString& version)
{
    return send(host, selector::kRegisterModuleVersion, version);
}

bool registerModuleAuthor(HostContext& host, const JEVString& author)
{
    return send(host, selector::kRegisterModuleAuthor, author);
}

bool registerVersionTracker(HostContext& host, const JEVString& url)
{
    return send(host, selector::kRegisterVersionTracker, url);
}

bool registerTag(HostContext& host, const JEVString& name, uint32_t kind)
{
    // The tag kind reaches the host in the extra word.
    return send(host, selector::kRegisterTag, name, &kind);
}

bool registerAction(HostContext& host, JEVString& name)
{
    // The name goes in with its terminating 0, in a buffer of at least 32 bytes, and the
    // registered name is read back into it.
    return exchange(host, selector::kRegisterAction, name, kDefaultCapacity);
}

// The page id comes through the counting call, so a failed call reads as 0.
uint32_t pageId(HostContext& host) { return fetchCount(host, selector::kPageId); }

JEVString tagName(HostContext& host) { return fetchOrEmpty(host, selector::kTagName, kDefaultCapacity); }

bool tagParameter(HostContext& host, const JEVString& name, uint32_t occurrence, JEVString& value)
{
    return fetchNamed(host, selector::kTagParameter, name, &occurrence, value);
}

bool tagParameterAt(HostContext& host, uint32_t index, NamedValue& entry)
{
    return fetchPair(host, selector::kTagParameterAt, index, entry);
}

uint32_t tagParameterCount(HostContext& host) { return fetchCount(host, selector::kTagParameterCount); }

// A capacity of 63 fits Output's 64-byte inline array, so a short body needs no allocation; a
// longer one is fetched again after a regrow.
JEVString tagBody(HostContext& host) { return fetchOrEmpty(host, selector::kTagBody, kTagBodyCapacity); }

JEVString actionName(HostContext& host)
{
    // A capacity of 64 also fits Output's inline array.
    return fetchOrEmpty(host, selector::kActionName, kActionNameCapacity);
}

bool pathArgument(HostContext& host, const JEVString& name, uint32_t occurrence, JEVString& value)
{
    return fetchNamed(host, selector::kPathArgument, name, &occurrence, value);
}

bool pathArgumentAt(HostContext& host, uint32_t index, NamedValue& entry)
{
    return fetchPair(host, selector::kPathArgumentAt, index, entry);
}

uint32_t pathArgumentCount(HostContext& host) { return fetchCount(host, selector::kPathArgumentCount); }

bool formArgument(HostContext& host, const JEVString& name, uint32_t occurrence, JEVString& value)
{
    return fetchNamed(host, selector::kFormArgument, name, &occurrence, value);
}

bool formArgumentAt(HostContext& host, uint32_t index, NamedValue& entry)
{
    return fetchPair(host, selector::kFormArgumentAt, index, entry);
}

uint32_t formArgumentCount(HostContext& host) { return fetchCount(host, selector::kFormArgumentCount); }

JEVString cgiVariable(HostContext& host, const JEVString& name)
{
    return fetchNamedOrEmpty(host, selector::kCgiVariable, name);
}

JEVString cookie(HostContext& host, const JEVString& name)
{
    return fetchNamedOrEmpty(host, selector::kCookie, name);
}

JEVString regionPath(HostContext& host) { return fetchOrEmpty(host, selector::kRegionPath, kDefaultCapacity); }

JEVString virtualHost(HostContext& host)
{
    return fetchOrEmpty(host, selector::kVirtualHost, kDefaultCapacity);
}

bool setPageVariable(HostContext& host, const JEVString& name, const JEVString& value)
{
    return send(host, selector::kSetPageVariable, name, value);
}

bool pageVariable(HostContext& host, const JEVString& name, JEVString& value)
{
    // Page variables take no occurrence, so no extra word is passed.
    return fetchNamed(host, selector::kPageVariable, name, nullptr, value);
}

bool pageVariableAt(HostContext& host, uint32_t index, NamedValue& entry)
{
    return fetchPair(host, selector::kPageVariableAt, index, entry);
}

uint32_t pageVariableCount(HostContext& host) { return fetchCount(host, selector::kPageVariableCount); }

bool setResponseStatus(HostContext& host, uint16_t status, const JEVString& reason)
{
    // Zero-initialised so that the bytes after the three digits are 0.
    uint8_t code[kStatusBufferSize] = {};
    // Copying 3 bytes stays within every text statusText returns. For example, 302 gives "302" and
    // 500 gives "200".
    std::memcpy(code, statusText(status), 3);
    uint32_t codeSize = kStatusBufferSize;
    Input in(reason);
    return callHost(host, selector::kSetResponseStatus, code, &codeSize, in.bytes(), &in.size)
        == result::kSuccess;
}

bool holdsControlByte(const JEVString& text)
{
    // Each byte below 0x20, or 0x7F, counts. For example, text holding a tab (0x09) or a line feed
    // (0x0A) is reported.
    for (uint32_t i = 0; i < text.length(); ++i)
        if (text.charAt(i) < 0x20 || text.charAt(i) == 0x7F)
            return true;
    return false;
}

bool setResponseHeader(HostContext& host, const JEVString& name, const JEVString& value)
{
    // A control byte could end the header and start another: no host ever gets one.
    if (holdsControlByte(name) || holdsControlByte(value))
        return false;
    // Name and value go to the host as two input buffers, each with its terminating 0.
    return send(host, selector::kSetResponseHeader, name, value);
}

bool setRedirectUrl(HostContext& host, const JEVString& url)
{
    // The && short-circuits, so a URL holding a control byte is refused without a host call.
    return !holdsControlByte(url) && send(host, selector::kSetRedirectUrl, url);
}

JEVString mapUrlToPhysicalPath(HostContext& host, const JEVString& url)
{
    JEVString path(url);
    // A minimum of 0 sizes the buffer to the URL plus its terminating 0; a longer path arrives
    // through the regrow.
    if (!exchange(host, selector::kMapUrlToPhysicalPath, path, 0))
        return JEVString();
    return path;
}

bool resolveFileLocation(HostContext& host, JEVString& location)
{
    return exchange(host, selector::kResolveFileLocation, location, 0);
}

bool regionPreference(HostContext& host, const JEVString& name, JEVString& value)
{
    // `value` keeps the caller's default when the region has no such preference.
    return fetchNamed(host, selector::kRegionPreference, name, nullptr, value);
}

bool setRegionPreference(HostContext& host, const JEVString& name, const JEVString& value)
{
    return send(host, selector::kSetRegionPreference, name, value);
}

bool removeRegionPreference(HostContext& host, const JEVString& name)
{
    return send(host, selector::kRemoveRegionPreference, name);
}

}  // namespace host
