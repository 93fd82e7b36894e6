// A bare HTTP/1.1 client over a loopback socket, for tests that must send what no polite
// client would: crafted targets, huge heads, trickled bytes, several requests on one connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>

// One parsed reply. Repeated header names share one map entry with their values joined by commas,
// and the body is empty whenever reply() skipped it.
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // Gives an empty string both for a missing header and for one sent with no value, so callers
    // that must tell the two apart check the map's count instead, as reply() does for
    // content-length.
    std::string header(const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// Owns one socket plus a buffer of received bytes not yet parsed. Each reply() takes exactly one
// response off the front of that buffer, so bytes that belong to a later pipelined response stay
// there for the next call.
class RawConnection {
public:
    explicit RawConnection(int port, const char* from = nullptr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from != nullptr) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool connected() const { return connected_; }

    // Loops because one send may write only part of the bytes. MSG_NOSIGNAL makes a peer that has
    // already closed give a false result instead of raising SIGPIPE in the test process.
    bool send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // One reply; the body is skipped for a HEAD request, a 304 or a 1xx. Nothing when the
    // connection ends first or nothing comes within the timeout.
    std::optional<HttpReply> reply(bool head = false, int timeoutMs = 10000)
    {
        size_t end;
        // The head ends at the first blank line. Anything after it stays in buffer_ as body or as
        // the next response.
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(timeoutMs))
                return std::nullopt;
        HttpReply reply;
        const std::string headText = buffer_.substr(0, end);
        // Removes the head together with the four separator bytes, so buffer_ now starts at the
        // body.
        buffer_.erase(0, end + 4);
        size_t lineEnd = headText.find("\r\n");
        const std::string statusLine = headText.substr(0, lineEnd);
        // The status code is taken from fixed offsets 9 to 11. For example, "HTTP/1.1 200 OK"
        // gives 200. A line shorter than "HTTP/1.1 200" is treated as no reply.
        if (statusLine.size() < 12)
            return std::nullopt;
        reply.status = std::stoi(statusLine.substr(9, 3));
        // Goes through the lines after the status line. A line without a colon is skipped.
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = headText.find("\r\n", start);
            const std::string line = headText.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            // Strips leading spaces only. Trailing spaces and tabs stay in the value.
            value.erase(0, value.find_first_not_of(' '));
            // A second "Vary: b" after "Vary: a" leaves "a,b". In C++17 the right side of += is
            // evaluated first, so count() still sees the name as absent on its first occurrence.
            reply.headers[name] += reply.headers.count(name) ? "," + value : value;
        }
        // A 204 also has its body skipped, besides the cases named above.
        if (head || reply.status == 304 || reply.status == 204 || reply.status < 200)
            return reply;
        // Matches only the exact lower-case value "chunked". Any other value falls through to
        // content-length or to reading until close.
        if (reply.header("transfer-encoding") == "chunked") {
            for (;;) {
                size_t lineStop;
                while ((lineStop = buffer_.find("\r\n")) == std::string::npos)
                    if (!fill(timeoutMs))
                        return std::nullopt;
                // The size line is hex, so "1a" means 26 bytes. stoul stops at the first non-hex
                // character, so any chunk extension after it is ignored.
                const size_t size = std::stoul(buffer_.substr(0, lineStop), nullptr, 16);
                // Waits for the size line, its CR LF, the data and the CR LF after the data. For
                // the last chunk "0\r\n\r\n" that is 5 bytes.
                while (buffer_.size() < lineStop + 2 + size + 2)
                    if (!fill(timeoutMs))
                        return std::nullopt;
                reply.body += buffer_.substr(lineStop + 2, size);
                buffer_.erase(0, lineStop + 2 + size + 2);
                if (size == 0)
                    return reply;
            }
        }
        // With a length, exactly that many bytes are taken. Any surplus is kept for the next
        // reply.
        if (reply.headers.count("content-length")) {
            const size_t length = std::stoul(reply.header("content-length"));
            while (buffer_.size() < length)
                if (!fill(timeoutMs))
                    return std::nullopt;
            reply.body = buffer_.substr(0, length);
            buffer_.erase(0, length);
            return reply;
        }
        // With neither framing, the body runs until the server closes or the timeout passes.
        while (fill(timeoutMs)) {
        }
        reply.body = buffer_;
        buffer_.clear();
        return reply;
    }

    // True when bytes (or the end) arrive within the timeout.
    bool readable(int timeoutMs)
    {
        pollfd waiting { fd_, POLLIN, 0 };
        return ::poll(&waiting, 1, timeoutMs) > 0;
    }

    // True when the server closes the connection within the timeout.
    bool closedWithin(int timeoutMs)
    {
        char byte;
        pollfd waiting { fd_, POLLIN, 0 };
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return false;
        return ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
    }

private:
    // Waits once, then reads once, appending up to 64 KiB. It returns false on timeout, error or
    // close. The timeout therefore applies to each read, not to a whole reply.
    bool fill(int timeoutMs)
    {
        pollfd waiting { fd_, POLLIN, 0 };
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    // Bytes received but not yet consumed by reply(). They carry over between calls.
    std::string buffer_;
};

// A GET (or other) request with the given extra header lines, each ending in CR LF.
inline std::string request(const std::string& target, const std::string& extra = "", const std::string& method = "GET")
{
    // Builds a complete head with no body. Each line in `extra` must end in CR LF, and the final
    // CR LF ends the head.
    return method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "\r\n";
}
