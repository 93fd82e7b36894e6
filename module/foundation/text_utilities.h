// Conversions between numbers and text, URL and HTML encoding, escape decoding, and the
// module's white-space set.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/string.h"

inline constexpr const char* kWhiteSpace = " \t\r\n";

// Removes white space from both ends of the text; answers it for chaining.
JEVString& trimWhiteSpace(JEVString& text);

// Digits of the value in the radix (2..36, else empty text), most significant first, padded
// with "0" to at least `minimumDigits` digits (0 counts as 1).
JEVString formatUnsigned(uint32_t value, uint32_t radix, uint32_t minimumDigits);
// As formatUnsigned of the magnitude, with "-" in front of a negative value.
JEVString formatSigned(int32_t value, uint32_t radix, uint32_t minimumDigits);
// printf's "%4.<decimals>f" in the "C" locale: at least four characters, right-aligned with
// blanks.
JEVString formatFixed(double value, uint32_t decimals);

// Reads a signed integer in the given radix: surrounding white space is ignored, a leading
// "-" or "+" is honoured, reading stops at the first byte that is not a digit, and radix 10
// skips "," as a thousands separator. Arithmetic wraps at 32 bits; unreadable text gives 0.
int32_t parseInteger(const JEVString& text, uint32_t radix = 10);
// The leading number (after white space) as the C library reads it in the "C" locale, whatever
// locale the host process has set; 0 when there is none, an infinity when it is too large.
double parseReal(const JEVString& text);
// The value truncated toward zero, or nothing when it is NaN, infinite or outside int64_t.
std::optional<int64_t> truncatedInteger(double value);

// Replaces unsafe bytes by "%" and two upper-case hex digits; "/", ":" and "~" only when
// `encodeReserved` is set.
JEVString urlEncode(const JEVString& text, bool encodeReserved);
// In place; true when at least one byte was replaced.
bool urlEncodeInPlace(JEVString& text, bool encodeReserved);

// Markup characters and bytes 0x80..0xFF become entities.
JEVString htmlEncode(const JEVString& text);
// Only the five markup characters & < > " ' become entities; every other byte stays, so UTF-8
// text survives. For visitor data written into a page.
JEVString htmlEscape(const JEVString& text);
// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") becomes "%" and two
// upper-case hex digits: safe as a URL's path segment or query value.
JEVString percentEncode(const JEVString& text);
// Named entities of the module's table become their bytes; anything else stays.
JEVString htmlDecode(const JEVString& text);

// Replaces \\, \n, \r, \t, \v and (when allowed) \ddd decimal escapes in place.
void decodeEscapes(JEVString& text, bool allowDecimal);

// Appends ` name="value"` to markup; the value goes in as it is.
void appendAttribute(JEVString& markup, const char* name, const JEVString& value);

JEVString concat(const JEVString& a, const char* b);
JEVString concat(const char* a, const JEVString& b);
