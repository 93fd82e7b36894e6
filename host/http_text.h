// The text formats of HTTP requests: URL decoding, query strings, cookies and form bodies.
#pragma once

#include <cstdint>
#include <string>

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
// True when the text holds a carriage return or a line feed.
bool hasLineBreak(const std::string& text);

}  // namespace jevhost
