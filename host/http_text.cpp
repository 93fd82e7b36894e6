#include "http_text.h"

#include <algorithm>
#include <cctype>

namespace jevhost {

namespace {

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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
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
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xFF);
    return text;
}

const std::string* findEntry(const Entries& entries, const std::string& name, uint32_t occurrence)
{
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
    std::replace(plain.begin(), plain.end(), '+', ' ');
    return percentDecode(plain);
}

Entries parseQuery(const std::string& query)
{
    Entries entries;
    size_t start = 0;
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
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

bool parseBasicAuthorization(const std::string& header, std::string& user, std::string& password)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string value = trim(header);
    if (value.size() < 6 || !sameName(value.substr(0, 6), "Basic "))
        return false;
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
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
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    return true;
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace jevhost
