/*
 * Converts between JEVString and numbers and applies text encodings: radix and fixed-point
 * formatting, integer and real parsing, URL, percent and HTML escaping, and backslash escape
 * decoding. Formatting builds digits in a local buffer and copies them into a new string; parsing
 * reads bytes with charAt or a pointer range and stops at the first byte it cannot use. The
 * functions taking a const string work on a copy or build a new one; those taking a non-const
 * reference change the caller's string.
 */
#include "foundation/text_utilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Index 0..35 gives the digit for that value; the hex escapes below use entries 0..15, so escapes
// are upper case, e.g. byte 0x2F gives "%2F".
constexpr char kDigitAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The digit value of an upper-cased byte, or 36 when it is no digit in any radix.
uint32_t digitValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'Z')
        return b - 'A' + 10;
    return 36;
}

// Bytes that URL encoding always replaces, and those it replaces only on request.
constexpr bool alwaysEncoded(uint8_t b)
{
    return b == 0x20 || b == 0x22 || (b >= 0x23 && b <= 0x26) || b == 0x2B || (b >= 0x3B && b <= 0x40)
        || (b >= 0x5B && b <= 0x5E) || b == 0x60 || (b >= 0x7B && b <= 0x7D);
}

constexpr bool reservedEncoded(uint8_t b) { return b == 0x2F || b == 0x3A || b == 0x7E; }

}  // namespace

JEVString formatUnsigned(uint32_t value, uint32_t radix, uint32_t minimumDigits)
{
    if (radix < 2 || radix > 36)
        return JEVString();
    // Least significant digit comes first, so the text is reversed at the end; e.g. 255 in radix
    // 16 with 4 minimum digits collects "FF00" and returns "00FF".
    char digits[300];
    uint32_t count = 0;
    do {
        digits[count++] = kDigitAlphabet[value % radix];
        value /= radix;
    } while (value != 0);
    // Capping the padding at 255 keeps count within the 300-byte buffer, which also covers the 32
    // binary digits of any value.
    const uint32_t minimum = minimumDigits > 255 ? 255 : minimumDigits;
    while (count < minimum)
        digits[count++] = '0';
    JEVString text(digits, count);
    return text.reverse();
}

JEVString formatSigned(int32_t value, uint32_t radix, uint32_t minimumDigits)
{
    if (value >= 0)
        return formatUnsigned(uint32_t(value), radix, minimumDigits);
    // Negating in unsigned arithmetic keeps INT32_MIN valid: -2147483648 gives magnitude
    // 2147483648. An empty magnitude means a bad radix, so no sign is added.
    JEVString magnitude = formatUnsigned(0u - uint32_t(value), radix, minimumDigits);
    return magnitude.isEmpty() ? magnitude : magnitude.insert('-', 0);
}

JEVString formatFixed(double value, uint32_t decimals)
{
    constexpr uint32_t kMinimumWidth = 4;
    const int precision = int(decimals > 255 ? 255 : decimals);
    // DBL_MAX has 309 integer digits; with a sign, a point and 255 decimals this is enough.
    char digits[600];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    const auto length = uint32_t(written.ptr - digits);
    JEVString text;
    // Pads on the left to four characters: 7.0 with one decimal gives "7.0", returned as " 7.0".
    for (uint32_t pad = length; pad < kMinimumWidth; ++pad)
        text.append(' ');
    return text.append(digits, length);
}

JEVString& trimWhiteSpace(JEVString& text)
{
    text.trimLeadingAny(kWhiteSpace);
    text.trimTrailingAny(kWhiteSpace);
    return text;
}

int32_t parseInteger(const JEVString& text, uint32_t radix)
{
    if (radix > 36)
        return 0;
    JEVString copy(text);
    trimWhiteSpace(copy).toUpper();

    // Example in radix 10: " -1,234x" trims, skips the sign, ignores the comma, stops at 'X' and
    // returns -1234.
    uint32_t i = 0;
    const bool negative = copy.charAt(0) == '-';
    if (negative || copy.charAt(0) == '+')
        ++i;
    uint32_t value = 0;
    for (; i < copy.length(); ++i) {
        const uint8_t b = copy.charAt(i);
        // A 0 byte ends the number even when more bytes follow within the length.
        if (b == 0)
            break;
        if (radix == 10 && b == ',')
            continue;
        const uint32_t digit = digitValue(b);
        if (digit >= radix || (radix == 10 && digit > 9))
            break;
        value = value * radix + digit;
    }
    return int32_t(negative ? 0u - value : value);
}

double parseReal(const JEVString& text)
{
    const char* at = text.text();
    const char* const end = at + text.length();
    // Leading blanks are a space or the bytes tab through carriage return.
    while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
        ++at;
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+'))
        ++at;
    if (at == end || *at == '-' || *at == '+')
        return 0;  // from_chars would take a second sign
    double value = 0;
    const auto read = std::from_chars(at, end, value, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) {
        // Too small to represent reads as 0, too large as infinity, as strtod does.
        const char* exponent = std::find_if(at, read.ptr, [](char c) { return c == 'e' || c == 'E'; });
        // The sign after the exponent picks the limit: "1e-999" reads as 0 and "1e999" as
        // infinity, before the leading minus is applied.
        const bool tiny = exponent + 1 < read.ptr && exponent[1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (read.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

std::optional<int64_t> truncatedInteger(double value)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63, exact as a double
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // Accepts whole values in [-2^63, 2^63); -2^63 itself converts, 2^63 does not.
    if (whole < -kLimit || whole >= kLimit)
        return std::nullopt;
    return int64_t(whole);
}

bool urlEncodeInPlace(JEVString& text, bool encodeReserved)
{
    bool changed = false;
    // Walking backward means each inserted escape lies past every byte still to visit, so the '%'
    // it adds, which alwaysEncoded would match, is never encoded again.
    for (uint32_t i = text.length(); i-- > 0;) {
        const uint8_t b = text.charAt(i);
        if (!alwaysEncoded(b) && !(encodeReserved && reservedEncoded(b)))
            continue;
        const char escape[3] = { '%', kDigitAlphabet[b >> 4], kDigitAlphabet[b & 0xF] };
        text.replaceRange(i, 1, escape, 3);
        changed = true;
    }
    return changed;
}

JEVString urlEncode(const JEVString& text, bool encodeReserved)
{
    JEVString copy(text);
    urlEncodeInPlace(copy, encodeReserved);
    return copy;
}

JEVString htmlEscape(const JEVString& text)
{
    static constexpr struct { char byte; const char* entity; } kEntities[] = {
        { '&', "&amp;" }, { '<', "&lt;" }, { '>', "&gt;" }, { '"', "&quot;" }, { '\'', "&#39;" },
    };
    JEVString escaped;
    // Reserves only the input length; entities grow the string further through append.
    escaped.reserve(text.length());
    for (uint32_t i = 0; i < text.length(); ++i) {
        const char b = char(text.charAt(i));
        const char* entity = nullptr;
        for (const auto& entry : kEntities)
            if (entry.byte == b)
                entity = entry.entity;
        if (entity != nullptr)
            escaped.append(entity);
        else
            escaped.append(b);
    }
    return escaped;
}

JEVString percentEncode(const JEVString& text)
{
    const auto unreserved = [](uint8_t b) {
        // Letters, digits and "-._~" stay as they are; every other byte, including those of 0x80
        // and above, becomes a %XX escape, e.g. "a b" gives "a%20b".
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~';
    };
    JEVString encoded;
    encoded.reserve(text.length());
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint8_t b = text.charAt(i);
        if (unreserved(b)) {
            encoded.append(char(b));
        } else {
            const char escape[3] = { '%', kDigitAlphabet[b >> 4], kDigitAlphabet[b & 0xF] };
            encoded.append(escape, 3);
        }
    }
    return encoded;
}

void decodeEscapes(JEVString& text, bool allowDecimal)
{
    static constexpr struct { char letter; char byte; } kEscapes[] = {
        { '\\', '\\' }, { 'n', '\n' }, { 'r', '\r' }, { 't', '\t' }, { 'v', '\v' },
    };
    uint32_t at = 0;
    // find writes the position of the next backslash into at; a backslash that is the last byte
    // ends decoding.
    while (text.find('\\', at, kNoLimit, 0, at) && at + 1 < text.length()) {
        const uint8_t next = text.charAt(at + 1);
        for (const auto& escape : kEscapes)
            if (escape.letter == next) {
                text.replaceRange(at, 2, escape.byte);
                break;
            }
        // Bytes below '0' wrap to large unsigned values, so the <= 9 tests reject them as well as
        // bytes above '9'.
        const auto digit = [&](uint32_t k) { return uint32_t(text.charAt(at + k) - '0'); };
        // Takes three decimal digits with the first in 0..2, e.g. "\065" becomes the single byte
        // 65; values above 255 wrap modulo 256.
        if (allowDecimal && next >= '0' && next <= '2' && at + 3 < text.length() && digit(2) <= 9 && digit(3) <= 9)
            text.replaceRange(at, 4, char((digit(1) * 100 + digit(2) * 10 + digit(3)) % 256));
        // Stepping past the decoded byte keeps a backslash produced by "\\" from starting another
        // escape.
        ++at;
    }
}

void appendAttribute(JEVString& markup, const char* name, const JEVString& value)
{
    // Appends ` name="value"` with the value as given.
    markup.append(' ').append(name).append("=\"").append(value).append('"');
}

// The copy takes the appended text, leaving the caller's string unchanged.
JEVString concat(const JEVString& a, const char* b) { return JEVString(a).append(b); }

JEVString concat(const char* a, const JEVString& b) { return JEVString(a).append(b); }
