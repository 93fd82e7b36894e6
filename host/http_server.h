// jevhost over HTTP, on GNU libmicrohttpd: connections are driven by epoll on a few threads,
// pages are rendered and actions run on a separate worker pool, static files are sent from
// their descriptor. Every request is bounded (head size and deadline, body size), nothing
// outside the site or under a dot-folder is served, and the site database never is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "jevhost.h"

namespace jevhost {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 8080;                  // 0 picks a free port
    unsigned workers = 4;                  // threads that render pages and run actions
    unsigned ioThreads = 2;                // threads that move bytes
    uint64_t maxBodyBytes = 10 << 20;      // larger bodies: 413, refused before they are read
    size_t maxHeaderBytes = 32 << 10;      // request line and headers: 414 and 431 beyond
    unsigned headTimeoutSeconds = 10;      // a connection waiting longer for a request head is closed
    unsigned idleTimeoutSeconds = 60;      // no byte moving for this long closes a connection
    unsigned connectionLimit = 1000;
    unsigned perClientLimit = 128;         // connections from one address
    unsigned stopTimeoutSeconds = 10;      // requests in flight may finish this long after a stop
    std::string accessLog;                 // empty: none; "-": standard output; else a file
    // The region preferences page, /.jevhost/preferences, exists only with both of these.
    std::string adminUser;
    std::string adminPassword;
};

class HttpServer {
public:
    HttpServer(Host& host, std::filesystem::path site, RenderOptions render, ServerOptions options);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // Listens and starts serving; false with a message (the port is taken, the address
    // cannot be used, the access log cannot be opened).
    bool start(std::string& error);
    // The port listened on.
    uint16_t port() const;
    // Stops accepting, lets requests in flight finish within the stop bound, then closes every
    // connection. Safe to call more than once.
    void stop();

    struct Implementation;

private:
    std::unique_ptr<Implementation> implementation_;
};

}  // namespace jevhost
