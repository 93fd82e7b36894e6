/*
 * Helpers for the text formats that HTTP requests and responses use: case-insensitive name
 * matching, percent and form decoding, splitting query strings and cookies into ordered Entries,
 * Basic credentials, a constant-time secret comparison, checks that keep headers and log lines
 * clean, parsing a response head, and HTTP dates. Each function works only on its arguments and
 * keeps nothing between calls. Two local helpers are shared: hexValue serves percentDecode, and
 * trim serves the cookie and authorization parsers.
 */
#include "http_text.h"

#include <cstdio>

#include <ctime>

#include <algorithm>
#include <cctype>

namespace jevhost {

namespace {

// Returns the value of one hex digit in either letter case, or -1 so that callers can refuse a
// malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strips spaces and tabs at both ends only; a text made of nothing else comes back empty.
std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool sameName(std::string_view a, std::string_view b)
{
    // Case-insensitive equality as header and cookie names need it; texts of different lengths are
    // refused before any byte is compared, and the unsigned char cast keeps tolower defined for
    // bytes above 0x7F.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix)
{
    // The at <= size test runs first so the subtraction cannot wrap; text "Basic x" at 0 with
    // prefix "basic" matches.
    return at <= text.size() && text.size() - at >= prefix.size() && sameName(text.substr(at, prefix.size()), prefix);
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string codeText(uint32_t code)
{
    std::string text;
    // Spells a four-byte code as its characters, most significant byte first: 0x41424344 gives
    // "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xFF);
    return text;
}

const std::string* findEntry(const Entries& entries, const std::string& name, uint32_t occurrence)
{
    // occurrence is only decremented on a matching name, so it counts matches: with occurrence 1
    // the second entry of that name is returned.
    for (const auto& [key, value] : entries)
        if (sameName(key, name) && occurrence-- == 0)
            return &value;
    return nullptr;
}

const char* levelName(LogLevel level)
{
    static constexpr const char* kNames[] = { "note", "warning", "error", "failure" };
    return kNames[int(level)];
}

std::string percentDecode(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and valid, else the '%' is copied as written: "%zz" and a "%4"
        // at the end stay, "%41" gives "A" and i skips the two digits.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string urlDecode(const std::string& text)
{
    std::string plain = text;
    // Plus becomes space before percent decoding, so "%2B" still yields a literal plus.
    std::replace(plain.begin(), plain.end(), '+', ' ');
    return percentDecode(plain);
}

Entries parseQuery(const std::string& query)
{
    Entries entries;
    size_t start = 0;
    // The <= lets a part after a trailing '&' be seen and ends once start passes the end; empty
    // parts as in "a&&b" are skipped, "a" alone gets an empty value, and "a=1=2" splits at the
    // first '=' into a and "1=2".
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos)
                entries.emplace_back(urlDecode(pair), std::string());
            else
                entries.emplace_back(urlDecode(pair.substr(0, equals)), urlDecode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return entries;
}

Entries parseCookies(const std::string& header)
{
    Entries cookies;
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string::npos)
            end = header.size();
        // Each part between semicolons is trimmed; parts without '=' or with an empty name are
        // dropped, and a value in double quotes loses them, so ' x="1"' gives x and 1.
        const std::string pair = trim(header.substr(start, end - start));
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && equals > 0) {
            std::string value = trim(pair.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            cookies.emplace_back(trim(pair.substr(0, equals)), value);
        }
        start = end + 1;
    }
    return cookies;
}

uint32_t stableHash(const std::string& text)
{
    // FNV-1a with its 32-bit offset basis and prime: each byte is XORed in, then multiplied,
    // wrapping modulo 2^32.
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool parseBasicAuthorization(const std::string& header, std::string& user, std::string& password)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string value = trim(header);
    // The scheme is matched ignoring case, and whitespace around the credentials is trimmed away.
    if (value.size() < 6 || !sameName(value.substr(0, 6), "Basic "))
        return false;
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
    // Base64 by hand: six bits per letter are shifted in and a byte comes out whenever eight are
    // held; the first '=' ends the input, a byte outside the alphabet fails, and bits pushed out
    // of the 32-bit register are never needed again. "dTpw" decodes to "u:p".
    for (char c : trim(value.substr(6))) {
        if (c == '=')
            break;
        const size_t digit = kAlphabet.find(c);
        if (digit == std::string::npos)
            return false;
        bits = (bits << 6) | uint32_t(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            decoded += char((bits >> count) & 0xFF);
        }
    }
    // The split is at the first colon, so a password may hold colons; a value without any is
    // refused.
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    return true;
}

bool sameSecret(std::string_view given, std::string_view expected)
{
    // The length mismatch is folded into the difference, and the loop runs over the longer text
    // with the shorter padded by zero, so the work depends only on the lengths, not on where bytes
    // differ.
    size_t difference = given.size() ^ expected.size();
    for (size_t i = 0; i < std::max(given.size(), expected.size()); ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        difference |= size_t(a ^ b);
    }
    return difference == 0;
}

bool hasControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string escapeControlBytes(std::string_view text, std::string_view alsoEscaped)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Backslash is escaped as well, so an escape in the output cannot be mistaken for text
        // that was written in the input; a newline becomes "\x0a".
        if (b < 0x20 || b == 0x7F || b == '\\' || alsoEscaped.find(c) != std::string_view::npos) {
            escaped += "\\x";
            escaped += kHex[b >> 4];
            escaped += kHex[b & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool isFramingHeader(std::string_view name)
{
    // Compared ignoring case, so "content-length" counts too.
    for (const char* framing : { "Content-Length", "Transfer-Encoding", "Connection" })
        if (sameName(name, framing))
            return true;
    return false;
}

bool validHostHeader(std::string_view host)
{
    std::string_view name = host;
    const auto digitsOnly = [](std::string_view text) {
        return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Bracketed IPv6: something must lie between the brackets, made only of hex digits, colons and
    // dots, and anything after ']' must be ':' with one to five digits.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && digitsOnly(rest.substr(1))))
            return false;
        return host.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
    }
    // Otherwise the first colon starts the port, so an unbracketed IPv6 address fails the digit
    // test; "example.com:8080" passes, "example.com:" does not.
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        if (!digitsOnly(host.substr(colon + 1)))
            return false;
        name = host.substr(0, colon);
    }
    // Names longer than 253 bytes, a leading dot or hyphen, and any byte outside letters, digits,
    // '-' and '.' are refused.
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-')
        return false;
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") == std::string_view::npos;
}

bool parseResponseHead(std::string_view head, int& status, Entries& headers)
{
    if (!head.starts_with("HTTP/"))
        return false;
    size_t lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    const size_t space = statusLine.find(' ');
    // Three characters must follow the first space, all digits and the first from 1 to 5:
    // "HTTP/1.0 302 Found" gives 302.
    if (space == std::string_view::npos || statusLine.size() < space + 4)
        return false;
    const std::string_view code = statusLine.substr(space + 1, 3);
    if (code.find_first_not_of("0123456789") != std::string_view::npos || code[0] < '1' || code[0] > '5')
        return false;
    status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    // Walks the lines after the status line; lines without a colon or with an empty name are
    // skipped, and only leading spaces are stripped from a value.
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return true;
}

std::string httpDate(int64_t secondsSinceEpoch)
{
    static constexpr const char* kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* kMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
        "Nov", "Dec" };
    // gmtime_r fills the fields in UTC, and English day and month names come from the tables,
    // whatever the locale.
    const std::time_t instant = std::time_t(secondsSinceEpoch);
    std::tm fields {};
    gmtime_r(&instant, &fields);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[fields.tm_wday], fields.tm_mday,
        kMonths[fields.tm_mon], fields.tm_year + 1900, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

}  // namespace jevhost
