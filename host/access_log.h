// The access log in the combined format web servers share, one line per request.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace jevhost {

struct AccessRecord {
    std::string client;        // the peer's address
    std::string user;          // the Basic-authentication user, or empty
    std::chrono::system_clock::time_point time;
    std::string requestLine;   // "GET /page.html HTTP/1.1"
    int status = 0;            // 0 when the request got no answer of ours
    uint64_t bytes = 0;        // body bytes of the answer
    std::string referer;
    std::string userAgent;
};

// `client - user [day/Mon/year:hh:mm:ss +0000] "request" status bytes "referer" "agent"`;
// control bytes, quotes and backslashes in the request's texts are escaped.
std::string combinedLogLine(const AccessRecord& record);

class AccessLog {
public:
    AccessLog() = default;
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;
    ~AccessLog();

    // "-" is standard output, any other text a file appended to; false with a message.
    bool open(const std::string& target, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    void write(const AccessRecord& record);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

}  // namespace jevhost
