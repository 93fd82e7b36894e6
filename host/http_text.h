// The text formats of HTTP requests: URL decoding, query strings, cookies and form bodies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "request.h"

namespace jevhost {

// %XX decoding; malformed escapes stay as they are.
std::string percentDecode(const std::string& text);
// %XX and "+" decoding of one component of a query string or an urlencoded body.
std::string urlDecode(const std::string& text);
// "a=1&b=2&a=3": every pair in order, names and values decoded.
Entries parseQuery(const std::string& query);
// "a=b; c=d".
Entries parseCookies(const std::string& header);
// A stable 32-bit identity of a text (FNV-1a).
uint32_t stableHash(const std::string& text);
// Decodes "Basic base64(user:password)"; false for any other scheme or a malformed value.
bool parseBasicAuthorization(const std::string& header, std::string& user, std::string& password);
// Equal texts, compared in time that does not depend on where they differ.
bool sameSecret(std::string_view given, std::string_view expected);
// True when the text holds a control byte (below 0x20, or 0x7F): never in a header or a log line.
bool hasControlByte(std::string_view text);
// The text with every control byte, backslash and byte of `alsoEscaped` written as \xNN, so
// that a log line stays one harmless line.
std::string escapeControlBytes(std::string_view text, std::string_view alsoEscaped = "");
// Headers that frame the message: the server sets them itself, never a page or a tag.
bool isFramingHeader(std::string_view name);
// A Host header as clients may send it: a host name, an IPv4 address or a bracketed IPv6
// address, with an optional port.
bool validHostHeader(std::string_view host);
// The head of a raw HTTP response ("HTTP/1.0 200 OK", header lines, without the empty line):
// the status and the headers, in order; false when it is not one.
bool parseResponseHead(std::string_view head, int& status, Entries& headers);
// "Wed, 25 Dec 2002 13:45:01 GMT" for seconds since 1970.
std::string httpDate(int64_t secondsSinceEpoch);

}  // namespace jevhost
