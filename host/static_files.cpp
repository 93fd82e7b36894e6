/*
 * Answers a static-file request. staticReply checks the file with stat, refuses any file that
 * shares device and inode with a forbidden path, opens it without following a final symbolic link
 * and confirms that it opened the same file. It then builds the ETag and Last-Modified validators,
 * answers 304 through notModified, and otherwise chooses the status and byte window through
 * parseRange. The open descriptor goes to the caller only with 200 and 206, and every other exit
 * closes it.
 */
#include "static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "http_text.h"

namespace jevhost {

namespace {

struct ContentType {
    const char* extension;
    const char* type;
};

constexpr ContentType kContentTypes[] = {
    { ".html", "text/html; charset=utf-8" }, { ".htm", "text/html; charset=utf-8" }, { ".css", "text/css" },
    { ".js", "text/javascript" }, { ".json", "application/json" }, { ".txt", "text/plain; charset=utf-8" },
    { ".xml", "application/xml" }, { ".svg", "image/svg+xml" }, { ".gif", "image/gif" }, { ".png", "image/png" },
    { ".jpg", "image/jpeg" }, { ".jpeg", "image/jpeg" }, { ".ico", "image/x-icon" }, { ".webp", "image/webp" },
    { ".pdf", "application/pdf" }, { ".zip", "application/zip" }, { ".gz", "application/gzip" },
    { ".mp3", "audio/mpeg" }, { ".mp4", "video/mp4" }, { ".woff2", "font/woff2" }, { ".wasm", "application/wasm" },
};

// Accepts only text made wholly of digits that fits in 64 bits; "12x", "" and an overflowing
// number all give false.
bool readNumber(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size();
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Seconds since 1970 of an HTTP date in the preferred format; -1 when it is not one.
int64_t parseHttpDate(const std::string& text)
{
    std::tm fields {};
    // Only this one format with a literal trailing "GMT" is accepted, and nothing may follow it;
    // timegm reads the fields as UTC.
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &fields);
    if (end == nullptr || *end != 0)
        return -1;
    return int64_t(timegm(&fields));
}

// The tag is the inode, size and modification time in hex inside quotes, so a change to any of
// them gives a new tag.
std::string entityTag(const struct stat& status)
{
    char text[80];
    std::snprintf(text, sizeof text, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(status.st_ino),
        static_cast<unsigned long long>(status.st_size), static_cast<unsigned long long>(status.st_mtime));
    return text;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isForbidden(const struct stat& status, const std::vector<std::filesystem::path>& forbidden)
{
    for (const auto& path : forbidden) {
        struct stat other;
        if (::stat(path.c_str(), &other) == 0 && sameFile(status, other))
            return true;
    }
    return false;
}

// True when the client's copy is current: If-None-Match decides when it is given.
bool notModified(const StaticRequest& request, const std::string& tag, int64_t modified)
{
    if (!request.ifNoneMatch.empty()) {
        std::string_view list = request.ifNoneMatch;
        while (!list.empty()) {
            const size_t comma = list.find(',');
            const std::string_view candidate = trimmed(list.substr(0, comma));
            // Each comma-separated candidate is trimmed of spaces and tabs; it matches when it
            // equals the tag exactly or after a "W/" weak prefix, and "*" matches any tag.
            if (candidate == "*" || candidate == tag || (candidate.starts_with("W/") && candidate.substr(2) == tag))
                return true;
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
        return false;
    }
    // A date that fails to parse gives -1 and so never yields 304.
    const int64_t since = request.ifModifiedSince.empty() ? -1 : parseHttpDate(request.ifModifiedSince);
    return since >= 0 && modified <= since;
}

}  // namespace

ByteRange parseRange(std::string_view header, uint64_t size)
{
    const ByteRange whole { RangeKind::Whole, 0, size };
    header = trimmed(header);
    if (!header.starts_with("bytes="))
        return whole;
    const std::string_view ranges = trimmed(header.substr(6));
    const size_t dash = ranges.find('-');
    if (ranges.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return whole;
    const std::string_view firstText = trimmed(ranges.substr(0, dash));
    const std::string_view lastText = trimmed(ranges.substr(dash + 1));
    uint64_t first = 0, last = 0;
    if (firstText.empty()) {
        // The last N bytes.
        if (!readNumber(lastText, last))
            return whole;
        if (last == 0 || size == 0)
            return ByteRange { RangeKind::Unsatisfiable };
        // Example: with size 1000, "bytes=-200" gives first 800 and length 200, and "bytes=-5000"
        // is capped to all 1000 bytes, still as Partial.
        const uint64_t length = std::min(last, size);
        return ByteRange { RangeKind::Partial, size - length, length };
    }
    // A last below first, such as "bytes=9-3", falls back to the whole file rather than 416.
    if (!readNumber(firstText, first) || (!lastText.empty() && (!readNumber(lastText, last) || last < first)))
        return whole;
    if (first >= size)
        return ByteRange { RangeKind::Unsatisfiable };
    // Example: with size 1000, "bytes=500-" and "bytes=500-5000" both give end 999 and length 500.
    // A file of size 0 never reaches this line, since any first is then >= size.
    const uint64_t end = lastText.empty() ? size - 1 : std::min(last, size - 1);
    return ByteRange { RangeKind::Partial, first, end - first + 1 };
}

StaticReply staticReply(const std::filesystem::path& path, const std::vector<std::filesystem::path>& forbidden,
    const StaticRequest& request)
{
    StaticReply reply;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || isForbidden(status, forbidden))
        return reply;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return reply;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !sameFile(opened, status)) {
        ::close(fd);  // replaced between the two looks: serve nothing
        return reply;
    }

    const std::string tag = entityTag(opened);
    const int64_t modified = int64_t(opened.st_mtime);
    const uint64_t size = uint64_t(opened.st_size);
    // The validators go on every answer from here on, 304 included; Content-Type is added only
    // after that check.
    reply.headers = { { "ETag", tag }, { "Last-Modified", httpDate(modified) }, { "Accept-Ranges", "bytes" } };
    if (notModified(request, tag, modified)) {
        ::close(fd);
        reply.status = 304;
        return reply;
    }
    reply.headers.emplace_back("Content-Type", staticContentType(path));

    // If-Range must equal the tag or the exact Last-Modified text. Otherwise any Range is ignored
    // and the whole file is sent with 200.
    const bool rangeApplies = request.ifRange.empty() || request.ifRange == tag || request.ifRange == httpDate(modified);
    const ByteRange range = rangeApplies && !request.range.empty() ? parseRange(request.range, size)
                                                                   : ByteRange { RangeKind::Whole, 0, size };
    switch (range.kind) {
    case RangeKind::Unsatisfiable:
        ::close(fd);
        reply.status = 416;
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    case RangeKind::Partial:
        reply.status = 206;
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-"
                + std::to_string(range.first + range.length - 1) + "/" + std::to_string(size));
        break;
    case RangeKind::Whole:
        reply.status = 200;
        break;
    }
    // From here on the descriptor belongs to the receiver of the reply.
    reply.fd = fd;
    reply.offset = range.first;
    reply.length = range.length;
    return reply;
}

std::string staticContentType(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    for (const ContentType& entry : kContentTypes) {
        const std::string_view extension = entry.extension;
        // The suffix is compared without regard to ASCII case, and the first entry in table order
        // wins: "Photo.JPG" gives image/jpeg, "a.tar.gz" gives application/gzip, and an unknown or
        // missing extension gives application/octet-stream.
        if (name.size() >= extension.size() && sameName(std::string_view(name).substr(name.size() - extension.size()), extension))
            return entry.type;
    }
    return "application/octet-stream";
}

}  // namespace jevhost
