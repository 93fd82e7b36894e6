// Static files as an HTTP server answers them: sent from their descriptor, with validators,
// conditional requests and a single byte range. The site database is never one of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "request.h"

namespace jevhost {

enum class RangeKind { Whole, Partial, Unsatisfiable };

struct ByteRange {
    RangeKind kind;
    uint64_t first = 0;
    uint64_t length = 0;
};

// The one range a "Range: bytes=..." header asks of a file of `size` bytes. Anything but a
// single well-formed byte range (several ranges among them) is answered with the whole file.
ByteRange parseRange(std::string_view header, uint64_t size);

// The request headers that decide a static answer.
struct StaticRequest {
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string range;
    std::string ifRange;
};

// What to send for one static file. `fd` (when not -1) belongs to the receiver, which sends
// `length` bytes from `offset` and closes it.
struct StaticReply {
    int status = 404;
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
    Entries headers;
};

// Opens the file and works out the answer (200, 206, 304, 416, or 404 when it cannot be
// served). A file with the device and inode of any of `forbidden` is never opened: closing a
// descriptor of an SQLite file would drop the process's locks on it.
StaticReply staticReply(const std::filesystem::path& path, const std::vector<std::filesystem::path>& forbidden,
    const StaticRequest& request);

// The content type of a static file, by its extension.
std::string staticContentType(const std::filesystem::path& path);

}  // namespace jevhost
