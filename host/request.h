// What the host knows about one request and what the page asks of the response.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jevhost {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Names compare without regard to ASCII letter case.
bool sameName(std::string_view a, std::string_view b);
// Whether `text` holds `prefix` at `at`, without regard to ASCII letter case.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix);
std::string lowerCase(std::string_view text);
// A four-character code as text ("MMRP").
std::string codeText(uint32_t code);
// The value of the occurrence-th entry called `name`, or nullptr.
const std::string* findEntry(const Entries& entries, const std::string& name, uint32_t occurrence = 0);

struct Request {
    std::map<std::string, std::string> cgi;
    Entries pathArguments;  // the URL's query arguments, every occurrence in order
    Entries formArguments;  // from an urlencoded or multipart body
    Entries cookies;
    Entries pageVariables;
    std::filesystem::path documentRoot;  // canonical
    std::filesystem::path regionRoot;    // canonical
    std::filesystem::path pagePath;      // canonical; empty for an action
    std::string virtualHost;
    uint32_t pageId = 0;
};

struct Response {
    int status = 200;
    std::string reason = "OK";
    Entries headers;
    std::string redirect;
};

enum class LogLevel { Note, Warning, Error, Failure };

struct LogLine {
    LogLevel level;
    std::string text;
};

const char* levelName(LogLevel level);

}  // namespace jevhost
