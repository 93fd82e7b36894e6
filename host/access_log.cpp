/*
 * Formats one request as a line in the combined log format and appends it to a file or to standard
 * output, flushing after each line. open picks the destination once. write builds the line before
 * taking the lock and holds the mutex only for the write and flush, so lines from concurrent
 * requests don't interleave. A log on standard output doesn't own the stream; only a file it
 * opened itself is closed when the log is destroyed.
 */
#include "access_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "http_text.h"

namespace jevhost {

namespace {

// A field of the log line: "-" when empty; quotes, backslashes and control bytes as \xNN.
std::string field(const std::string& text) { return text.empty() ? "-" : escapeControlBytes(text, "\""); }

}  // namespace

std::string combinedLogLine(const AccessRecord& record)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
    std::tm fields {};
    // gmtime_r breaks the time down in UTC, which matches the fixed +0000 offset in the format.
    gmtime_r(&seconds, &fields);
    char when[40];
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S +0000", &fields);
    // A status of 0 prints as "-", and so do empty texts (through field).
    return field(record.client) + " - " + field(record.user) + " [" + when + "] \"" + field(record.requestLine) + "\" "
        + (record.status == 0 ? std::string("-") : std::to_string(record.status)) + " " + std::to_string(record.bytes)
        + " \"" + field(record.referer) + "\" \"" + field(record.userAgent) + "\"";
}

AccessLog::~AccessLog()
{
    if (owned_ && file_ != nullptr)
        std::fclose(file_);
}

bool AccessLog::open(const std::string& target, std::string& error)
{
    if (target == "-") {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(target.c_str(), "a");
    if (file_ == nullptr) {
        error = "cannot open the access log " + target + ": " + std::strerror(errno);
        return false;
    }
    owned_ = true;
    return true;
}

void AccessLog::write(const AccessRecord& record)
{
    // Writing before a successful open does nothing.
    if (file_ == nullptr)
        return;
    const std::string line = combinedLogLine(record) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace jevhost
