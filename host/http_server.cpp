/*
 * Serves a site over HTTP through libmicrohttpd. It handles static files, pages rendered by the
 * host, actions streamed from the host, counter digit images and a preferences page behind Basic
 * credentials. libmicrohttpd calls access several times for each request, and an Exchange kept in
 * the request context moves through the Head, Body, Working and Ready phases. Rendering, actions
 * and preferences run on a worker pool while the connection is suspended; the worker fills the
 * exchange under its mutex and resumes the connection, and the next access call queues the
 * prepared response. A ConnectionState for each connection, held in a set guarded by
 * connectionsMutex, lets a watchdog thread cut off connections that sit waiting for a request
 * head, and lets requests refused before the handler still be logged.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "access_log.h"
#include "action_stream.h"
#include "digit_images.h"
#include "http_text.h"
#include "site_paths.h"
#include "static_files.h"
#include "worker_pool.h"

namespace jevhost {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A final path segment ending in this suffix, in any case, names an action to run rather than a
// file. For example, "/tools/count.jevmodule" runs the action "count".
constexpr std::string_view kActionSuffix = ".jevmodule";
// Compared exactly against the raw path part of the target before any site mapping, so no file
// under the site is needed for it.
constexpr std::string_view kPreferencesPath = "/.jevhost/preferences";
constexpr const char* kServerSoftware = "jevhost/1.0";
// Sent in the Allow header of a 405 answer; these are the same three methods that onHead accepts.
constexpr const char* kAllowedMethods = "GET, HEAD, POST";
// Files whose names end in one of these are parsed by the host as pages; every other regular file
// goes out as a static file.
const char* const kPageExtensions[] = { ".html", ".htm", ".shtml", ".jev" };
// Tried in this order for a directory request; the first regular file that confinedPath accepts is
// served.
const char* const kIndexPages[] = { "index.html", "index.jev" };

// Pairs a status with the reason phrase that errorAnswer puts in the title and heading of its
// page.
struct ErrorPage {
    int status;
    const char* reason;
};

// Every error the server answers itself: a fixed page that never echoes the request.
constexpr ErrorPage kErrorPages[] = {
    { 400, "Bad Request" }, { 401, "Unauthorized" }, { 403, "Forbidden" }, { 404, "Not Found" },
    { 405, "Method Not Allowed" }, { 413, "Content Too Large" }, { 414, "URI Too Long" },
    { 416, "Range Not Satisfiable" }, { 431, "Request Header Fields Too Large" },
    { 500, "Internal Server Error" }, { 503, "Service Unavailable" },
};

// The status for an action's refusal: MNAu forbidden, MNtF not found, MMRP or MIFt a bad
// request, any other failure a server error; 0 for success.
int refusalStatus(uint32_t answer)
{
    static constexpr struct {
        uint32_t answer;
        int status;
    } kRefusals[] = {
        { result::kSuccess, 0 }, { result::kNotAuthorised, 403 }, { result::kNotFound, 404 },
        { result::kMissingParameter, 400 }, { result::kInvalidFormat, 400 },
    };
    // Linear lookup in a table of five entries; any answer not listed falls through to 500.
    for (const auto& entry : kRefusals)
        if (entry.answer == answer)
            return entry.status;
    return 500;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size check keeps substr from starting before the text; the tail of the same length is
    // then compared through sameName.
    return text.size() >= suffix.size() && sameName(text.substr(text.size() - suffix.size()), suffix);
}

// Only the file name is tested. The caller in onComplete has already confirmed a regular file
// before asking.
bool isPage(const fs::path& path)
{
    for (const char* extension : kPageExtensions)
        if (endsWithNoCase(path.filename().string(), extension))
            return true;
    return false;
}

// Returns the numeric address without a port. The result is "-" when the library gives no address,
// or when the family is neither IPv4 nor IPv6, because inet_ntop is then never called on the
// preset buffer.
std::string peerAddress(MHD_Connection* connection)
{
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr)
        return "-";
    char text[INET6_ADDRSTRLEN] = "-";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// An absent header comes back as the empty string, so callers treat absent and empty alike.
std::string headerValue(MHD_Connection* connection, const char* name)
{
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value != nullptr ? value : "";
}

// What the server knows of one connection: for the head deadline and for the access log of
// requests that never reached the handler.
struct ConnectionState {
    // -1 when the socket could not be learned; the watchdog skips such connections.
    int fd = -1;
    // Start of the current wait for a request head: set at creation and again after each completed
    // request.
    Clock::time_point waitingSince = Clock::now();
    // True while an Exchange exists for the connection; the watchdog never cuts off a connection
    // in this state.
    bool inRequest = false;
    // Set once the socket has been shut down, so the watchdog does it only once.
    bool cutOff = false;
    std::string pendingTarget;  // a request line received, not yet answered by us
};

// Reads back the pointer that connectionStarted stored as the connection's socket context; nullptr
// when libmicrohttpd gives no info.
ConnectionState* connectionState(MHD_Connection* connection)
{
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
}

}  // namespace

// One request, from its head to its answer.
struct Exchange {
    // onHead moves an exchange from Head to Body, startWork from Body to Working, and handOver
    // from Working to Ready under the mutex. A request answered directly during Head or Body never
    // goes further.
    enum class Phase { Head, Body, Working, Ready };

    Exchange(MHD_Connection* from, std::string requestTarget, std::string requestMethod, std::string httpVersion)
        : connection(from), target(std::move(requestTarget)), method(std::move(requestMethod)),
          version(std::move(httpVersion))
    {
    }

    MHD_Connection* connection;
    std::string target;  // as the client sent it
    std::string method;
    std::string version;
    Phase phase = Phase::Head;
    std::string body;
    // Counts every received byte, including the bytes dropped after tooLarge; it becomes
    // CONTENT_LENGTH.
    uint64_t bodyBytes = 0;
    bool tooLarge = false;
    // Set only for multipart/form-data POSTs. The raw body then stays empty, and fields collects
    // the parts instead.
    MHD_PostProcessor* multipart = nullptr;
    Entries fields;
    // Filled in on the first access call, given its status and bytes by answer, and written by
    // completed.
    AccessRecord record;

    // Handed over by a worker before it resumes the connection.
    std::mutex mutex;
    // Owned here until access queues it. A null value with a readyStatus means an error page for
    // that status.
    MHD_Response* ready = nullptr;
    int readyStatus = 0;
    uint64_t readyBytes = 0;
    // Kept so that the destructor can call abandon on it. The queued response holds its own
    // shared_ptr copy, which is freed through ActionStream::release.
    std::shared_ptr<ActionStream> stream;

    // Frees whatever was never passed on: the post processor, a response that was prepared but
    // never queued, and the action stream.
    ~Exchange()
    {
        if (multipart != nullptr)
            MHD_destroy_post_processor(multipart);
        if (ready != nullptr)
            MHD_destroy_response(ready);
        if (stream)
            stream->abandon();
    }
};

struct HttpServer::Implementation {
    Implementation(Host& serving, fs::path siteRoot, RenderOptions renderOptions, ServerOptions serverOptions)
        : host(serving), site(std::move(siteRoot)), render(renderOptions), options(std::move(serverOptions))
    {
    }

    Host& host;
    fs::path site;
    RenderOptions render;
    ServerOptions options;

    MHD_Daemon* daemon = nullptr;
    // Owned here until the daemon takes it in start; stop closes the socket the daemon returns on
    // quiesce.
    int listenFd = -1;
    // Read back from the bound socket, so a configured port of 0 reports the port the kernel
    // chose.
    uint16_t boundPort = 0;
    std::unique_ptr<WorkerPool> workers;
    AccessLog accessLog;
    std::thread watchdog;
    std::atomic<bool> stopping { false };
    // Counts exchanges between their first access call and completed; stop waits for it to reach
    // zero.
    std::atomic<int> inFlight { 0 };
    std::mutex connectionsMutex;
    std::condition_variable watchdogWake;
    // Guarded by connectionsMutex, which also covers inRequest and waitingSince as the watchdog
    // reads them.
    std::unordered_set<ConnectionState*> connections;

    // ---- Answers ---------------------------------------------------------------------------

    MHD_Result answer(Exchange& exchange, int status, MHD_Response* response, uint64_t bytes)
    {
        exchange.record.status = status;
        // A HEAD answer sends no body, so the log records zero bytes for it.
        exchange.record.bytes = exchange.method == "HEAD" ? 0 : bytes;
        const MHD_Result queued = MHD_queue_response(exchange.connection, unsigned(status), response);
        // MHD_queue_response keeps its own reference, so dropping this one here does not free a
        // queued response.
        MHD_destroy_response(response);
        return queued;
    }

    MHD_Response* bufferResponse(const std::string& body)
    {
        // MUST_COPY makes libmicrohttpd copy the bytes before it returns, so callers may pass
        // temporaries and locals.
        return MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    }

    // The page carries only the status and reason; for example, 413 gives the title "413 Content
    // Too Large". A status missing from kErrorPages gets the reason "Error". authenticate, when
    // given, fills WWW-Authenticate for 401.
    MHD_Result errorAnswer(Exchange& exchange, int status, const char* authenticate = nullptr)
    {
        const char* reason = "Error";
        for (const ErrorPage& page : kErrorPages)
            if (page.status == status)
                reason = page.reason;
        const std::string title = std::to_string(status) + " " + reason;
        const std::string body = "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title
            + "</h1></body></html>\n";
        MHD_Response* response = bufferResponse(body);
        MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
        if (status == 405)
            MHD_add_response_header(response, "Allow", kAllowedMethods);
        if (authenticate != nullptr)
            MHD_add_response_header(response, "WWW-Authenticate", authenticate);
        return answer(exchange, status, response, body.size());
    }

    // ---- Requests ---------------------------------------------------------------------------

    MHD_Result onHead(Exchange& exchange)
    {
        const bool known = exchange.method == "GET" || exchange.method == "HEAD" || exchange.method == "POST";
        if (!known)
            return errorAnswer(exchange, 405);
        const std::string hostHeader = headerValue(exchange.connection, "Host");
        // A request without Host passes; a Host that is present must pass validHostHeader.
        if (!hostHeader.empty() && !validHostHeader(hostHeader))
            return errorAnswer(exchange, 400);
        if (exchange.method == "POST") {
            const std::string length = headerValue(exchange.connection, "Content-Length");
            uint64_t declared = 0;
            // If Content-Length is present but unparsable, or declares more than maxBodyBytes, the
            // answer is 413. With a limit of 1000000, "Content-Length: 2000000" gets 413. A
            // request without the header is let through, and onBody enforces the limit as bytes
            // arrive.
            const auto read = std::from_chars(length.data(), length.data() + length.size(), declared);
            if (!length.empty() && (read.ec != std::errc() || declared > options.maxBodyBytes))
                return errorAnswer(exchange, 413);  // refused before a byte of it is read
            const std::string type = headerValue(exchange.connection, "Content-Type");
            // 19 is the length of "multipart/form-data", so parameters such as the boundary after
            // it do not affect the match. The processor uses a 16 KiB buffer and passes this
            // exchange to collectField, and the exchange destroys it.
            if (sameName(type.substr(0, 19), "multipart/form-data"))
                exchange.multipart = MHD_create_post_processor(exchange.connection, 16 << 10, collectField, &exchange);
        }
        exchange.phase = Exchange::Phase::Body;
        // Returning without a queued response makes libmicrohttpd call access again with body
        // data, and finally with a zero upload size.
        return MHD_YES;
    }

    // Receives a field's value in chunks. A new entry begins at offset 0, or when the key differs
    // from the last entry; otherwise the chunk is appended. Two consecutive fields with the same
    // name both start at offset 0, so they stay separate.
    static MHD_Result collectField(void* cls, MHD_ValueKind, const char* key, const char*, const char*, const char*,
        const char* data, uint64_t offset, size_t size)
    {
        auto& exchange = *static_cast<Exchange*>(cls);
        if (offset == 0 || exchange.fields.empty() || exchange.fields.back().first != key)
            exchange.fields.emplace_back(key, std::string());
        exchange.fields.back().second.append(data, size);
        return MHD_YES;
    }

    void onBody(Exchange& exchange, const char* data, size_t size)
    {
        exchange.bodyBytes += size;
        // Once over the limit, later chunks are only counted, never stored or parsed.
        if (exchange.bodyBytes > options.maxBodyBytes)
            exchange.tooLarge = true;  // the rest is read and dropped, then refused with 413
        if (exchange.tooLarge)
            return;
        if (exchange.multipart != nullptr)
            MHD_post_process(exchange.multipart, data, size);
        else
            exchange.body.append(data, size);
    }

    // The request a page or an action sees, as a CGI/1.1 server fills it.
    RequestOptions requestOptions(Exchange& exchange, const std::string& path)
    {
        RequestOptions built;
        built.site = site;
        built.resolved = true;  // the site at start, each page by mapUrlPath
        const size_t question = exchange.target.find('?');
        // Everything after the first '?' of the raw target; for "/a.jev?x=1" the query is "x=1".
        built.query = question == std::string::npos ? "" : exchange.target.substr(question + 1);
        if (exchange.method == "POST") {
            // The raw body goes only to non-multipart forms; multipart values arrive through
            // formFields.
            built.form = exchange.multipart == nullptr ? exchange.body : "";
            built.formFields = exchange.fields;
            built.contentType = headerValue(exchange.connection, "Content-Type");
        }
        // Each request header becomes an HTTP_ variable, placed ahead of the server's own
        // variables in the list.
        MHD_get_connection_values(exchange.connection, MHD_HEADER_KIND, addHeaderVariable, &built.cgi);
        const std::string hostHeader = headerValue(exchange.connection, "Host");
        const std::string address = peerAddress(exchange.connection);
        auto& cgi = built.cgi;
        cgi.emplace_back("REQUEST_METHOD", exchange.method);
        cgi.emplace_back("SERVER_PROTOCOL", exchange.version);
        cgi.emplace_back("SERVER_SOFTWARE", kServerSoftware);
        cgi.emplace_back("SERVER_PORT", std::to_string(boundPort));
        // The Host header without its port, or the bind address when the request had no Host.
        cgi.emplace_back("SERVER_NAME", hostHeader.empty() ? options.bindAddress : hostName(hostHeader));
        cgi.emplace_back("REMOTE_ADDR", address);
        // The numeric address, with no name lookup.
        cgi.emplace_back("REMOTE_HOST", address);
        cgi.emplace_back("PATH_INFO", "");
        cgi.emplace_back("SCRIPT_NAME", percentDecode(path));
        if (exchange.method == "POST") {
            cgi.emplace_back("CONTENT_TYPE", built.contentType);
            // The bytes actually received, not the declared Content-Length.
            cgi.emplace_back("CONTENT_LENGTH", std::to_string(exchange.bodyBytes));
        }
        return built;
    }

    // A bracketed IPv6 host keeps its brackets: "[::1]:8080" gives "[::1]" and "example:80" gives
    // "example". A host without a colon is returned whole.
    static std::string hostName(const std::string& hostHeader)
    {
        if (!hostHeader.empty() && hostHeader.front() == '[')
            return hostHeader.substr(0, hostHeader.find(']') + 1);
        return hostHeader.substr(0, hostHeader.find(':'));
    }

    // Upper-cases the name and turns '-' into '_', so "User-Agent" becomes HTTP_USER_AGENT. A null
    // value is stored as empty.
    static MHD_Result addHeaderVariable(void* cls, MHD_ValueKind, const char* name, const char* value)
    {
        std::string variable = "HTTP_";
        for (const char* c = name; *c != 0; ++c)
            variable += *c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(*c)));
        static_cast<Entries*>(cls)->emplace_back(variable, value != nullptr ? value : "");
        return MHD_YES;
    }

    MHD_Result onComplete(Exchange& exchange)
    {
        // An oversized body is refused only here, after libmicrohttpd has read all of it.
        if (exchange.tooLarge)
            return errorAnswer(exchange, 413);
        // The path is cut at the first '?' or '#'. Only the last segment is decoded, so
        // "/tools/count.jevmodule?x=1" yields the name "count.jevmodule" and the action "count".
        const std::string path = exchange.target.substr(0, exchange.target.find_first_of("?#"));
        const std::string name = percentDecode(path.substr(path.rfind('/') + 1));
        if (endsWithNoCase(name, kActionSuffix)) {
            const std::string action = name.substr(0, name.size() - kActionSuffix.size());
            // Checked before the directory is mapped, so the digit images answer under any path.
            if (sameName(action, kImageServerName))
                return sendDigitImage(exchange);
            // The directory part must map inside the site, and the host must know the action;
            // otherwise the answer is 404.
            if (!mapUrlPath(site, path.substr(0, path.rfind('/') + 1)) || !host.hasAction(action))
                return errorAnswer(exchange, 404);
            // The request options are built here on the I/O thread, while the connection's headers
            // can still be read. The exchange is captured by reference; it lives until completed,
            // which comes only after the worker resumes the connection.
            return startWork(exchange, [this, &exchange, action, built = requestOptions(exchange, path)] {
                runAction(exchange, built, action);
            });
        }

        if (path == kPreferencesPath)
            return preferences(exchange, path);
        auto mapped = mapUrlPath(site, path);
        if (!mapped)
            return errorAnswer(exchange, 404);
        std::error_code failed;
        // A directory addressed without a trailing slash is redirected, for example "/docs" to
        // "/docs/"; the query is not carried over.
        if (fs::is_directory(*mapped, failed)) {
            if (!path.ends_with('/'))
                return redirect(exchange, path + "/");
            std::optional<fs::path> index;
            for (const char* page : kIndexPages)
                if (!index && fs::is_regular_file(*mapped / page, failed))
                    index = confinedPath(site, *mapped / page);  // resolved like any other page
            if (!index)
                return errorAnswer(exchange, 404);
            mapped = index;
        }
        if (!fs::is_regular_file(*mapped, failed))
            return errorAnswer(exchange, 404);
        if (isPage(*mapped)) {
            // Read and parsed once, here: a page without a tag of the module is its own output and
            // goes out at once; the others are rendered by a worker from this parse.
            const auto parsed = host.parsedPage(*mapped);
            if (!parsed)
                return errorAnswer(exchange, 500);
            if (const auto untagged = parsed->untaggedText())
                return sendPage(exchange, *untagged);
            const fs::path page = *mapped;
            // mutable because renderPage writes the page into the captured options.
            return startWork(exchange, [this, &exchange, page, parsed, built = requestOptions(exchange, path)]() mutable {
                renderPage(exchange, built, page, *parsed);
            });
        }
        // Every other regular file, including the conditional and range cases, is handled by
        // sendStatic.
        return sendStatic(exchange, *mapped);
    }

    // The counter digit images are the host's own: drawn here, cached by browsers for a day.
    MHD_Result sendDigitImage(Exchange& exchange)
    {
        const size_t question = exchange.target.find('?');
        const Entries arguments = parseQuery(question == std::string::npos ? "" : exchange.target.substr(question + 1));
        // The image is chosen by the "name" query argument; a missing or unknown name gets 404.
        const std::string* name = findEntry(arguments, "name");
        const auto image = name != nullptr ? digitImage(*name) : std::nullopt;
        if (!image)
            return errorAnswer(exchange, 404);
        MHD_Response* response = bufferResponse(*image);
        MHD_add_response_header(response, "Content-Type", kDigitImageType);
        MHD_add_response_header(response, "Cache-Control", kDigitImageCaching);
        return answer(exchange, 200, response, image->size());
    }

    // The region preferences page: only with administrator credentials configured, and only
    // for a request that brings them.
    MHD_Result preferences(Exchange& exchange, const std::string& path)
    {
        // Without configured credentials the page answers 404, like any missing path.
        if (options.adminUser.empty() || options.adminPassword.empty())
            return errorAnswer(exchange, 404);
        std::string user, password;
        const bool given = parseBasicAuthorization(headerValue(exchange.connection, "Authorization"), user, password);
        // Both comparisons are made before either result is tested, so the same work is done
        // whichever value is wrong.
        const bool userMatches = sameSecret(user, options.adminUser);
        const bool passwordMatches = sameSecret(password, options.adminPassword);
        if (!given || !userMatches || !passwordMatches)
            return errorAnswer(exchange, 401, "Basic realm=\"jevhost preferences\"");
        return startWork(exchange, [this, &exchange, built = requestOptions(exchange, path)] {
            preferencesPage(exchange, built);
        });
    }

    // Runs on a worker. A POST stores the submitted preferences before the form is built from the
    // same request, and the page then shows "Saved.". A failed buildRequest hands over a 500.
    void preferencesPage(Exchange& exchange, const RequestOptions& built)
    {
        std::string error;
        auto request = buildRequest(built, error);
        if (!request)
            return handOver(exchange, nullptr, 500, 0);
        const bool stored = exchange.method == "POST";
        if (stored)
            host.storePreferences(*request);
        const std::string page = std::string("<!DOCTYPE html>\n<html><head><title>Region preferences</title></head><body>\n"
                                             "<h1>Region preferences</h1>\n")
            + (stored ? "<p class=\"saved\">Saved.</p>\n" : "") + "<form method=\"post\" action=\""
            + std::string(kPreferencesPath) + "\">\n" + host.preferenceForm(*request)
            + "\n<p><input type=\"submit\" value=\"Save\"></p>\n</form>\n</body></html>\n";
        MHD_Response* response = bufferResponse(page);
        MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
        MHD_add_response_header(response, "Cache-Control", "no-store");
        handOver(exchange, response, 200, page.size());
    }

    // A 301 with an empty body; the log records zero bytes.
    MHD_Result redirect(Exchange& exchange, const std::string& location)
    {
        MHD_Response* response = bufferResponse("");
        MHD_add_response_header(response, "Location", location.c_str());
        return answer(exchange, 301, response, 0);
    }

    MHD_Result sendStatic(Exchange& exchange, const fs::path& file)
    {
        const StaticRequest request { headerValue(exchange.connection, "If-None-Match"),
            headerValue(exchange.connection, "If-Modified-Since"), headerValue(exchange.connection, "Range"),
            headerValue(exchange.connection, "If-Range") };
        // The conditional and Range headers go to staticReply. Only its 404 becomes an error page
        // here; every other status is sent with the headers it chose.
        StaticReply reply = staticReply(file, host.databaseFiles(), request);
        if (reply.status == 404)
            return errorAnswer(exchange, 404);
        // A reply with a file descriptor streams that range of the file; one without, such as a
        // bodiless answer, gets an empty buffer. The fd is closed here only when no response could
        // be made from it.
        MHD_Response* response = reply.fd >= 0 ? MHD_create_response_from_fd_at_offset64(reply.length, reply.fd, reply.offset)
                                               : bufferResponse("");
        if (response == nullptr) {
            if (reply.fd >= 0)
                ::close(reply.fd);
            return errorAnswer(exchange, 500);
        }
        for (const auto& [name, value] : reply.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
        return answer(exchange, reply.status, response, reply.length);
    }

    // ---- Work on the pool ---------------------------------------------------------------------

    template <class Job>
    MHD_Result startWork(Exchange& exchange, Job job)
    {
        exchange.phase = Exchange::Phase::Working;
        MHD_suspend_connection(exchange.connection);
        workers->post(std::move(job));
        return MHD_YES;
    }

    MHD_Result sendPage(Exchange& exchange, std::string_view body)
    {
        MHD_Response* response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
            MHD_RESPMEM_MUST_COPY);
        MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
        return answer(exchange, 200, response, body.size());
    }

    // The fields are set under the exchange mutex before the resume. The access call that the
    // resume triggers takes the same mutex, so it always sees a complete handover.
    void handOver(Exchange& exchange, MHD_Response* response, int status, uint64_t bytes)
    {
        {
            std::lock_guard lock(exchange.mutex);
            exchange.ready = response;
            exchange.readyStatus = status;
            exchange.readyBytes = bytes;
            exchange.phase = Exchange::Phase::Ready;
        }
        MHD_resume_connection(exchange.connection);
    }

    // The page path is set in the options before the request is built. A Content-Type is added
    // only if the host's headers lack one, and the status comes from the host's outcome.
    void renderPage(Exchange& exchange, RequestOptions& built, const fs::path& page, const ParsedPage& parsed)
    {
        built.page = page;
        std::string error;
        auto request = buildRequest(built, error);
        if (!request)
            return handOver(exchange, nullptr, 500, 0);
        const Outcome outcome = host.renderPage(*request, parsed, render);
        MHD_Response* response = bufferResponse(outcome.body);
        bool typed = false;
        for (const auto& [name, value] : outcome.response.headers) {
            typed |= sameName(name, "Content-Type");
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        if (!typed)
            MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
        if (!outcome.response.redirect.empty())
            MHD_add_response_header(response, "Location", outcome.response.redirect.c_str());
        handOver(exchange, response, outcome.response.status, outcome.body.size());
    }

    // The stream is stored on the exchange under its mutex, so the destructor can reach it. Each
    // chunk the action writes goes into the stream, and the response head is sent as soon as the
    // stream reports a complete head.
    void runAction(Exchange& exchange, RequestOptions built, const std::string& action)
    {
        std::string error;
        auto request = buildRequest(built, error);
        if (!request)
            return handOver(exchange, nullptr, 500, 0);
        auto stream = std::make_shared<ActionStream>();
        {
            std::lock_guard lock(exchange.mutex);
            exchange.stream = stream;
        }
        // The head goes out as soon as the action has written it; the body follows as written.
        bool headSent = false;
        const auto sendHead = [&] {
            headSent = true;
            const ActionStream::Head head = stream->head();
            // A response of unknown size is read in 32 KiB blocks from the stream. It owns a heap
            // copy of the shared pointer, which ActionStream::release frees. The log records 0
            // bytes for streamed bodies.
            MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 32 << 10,
                ActionStream::read, new std::shared_ptr<ActionStream>(stream), ActionStream::release);
            for (const auto& [name, value] : head.headers)
                MHD_add_response_header(response, name.c_str(), value.c_str());
            stream->attach(exchange.connection);
            handOver(exchange, response, head.status, 0);
        };
        const auto outcome = host.runAction(*request, action, [&](std::string_view bytes) {
            // The write callback returns false to the host once the server is stopping or the
            // stream refuses the bytes.
            if (stopping || !stream->write(bytes))
                return false;
            if (!headSent && stream->headComplete())
                sendHead();
            return true;
        });
        stream->finish();
        // Once the head has gone out, the connection already has its response, and nothing is left
        // to hand over.
        if (headSent)
            return;
        // An action that refused and wrote nothing gets the error page its answer stands for.
        const int refusal = outcome ? refusalStatus(outcome->answer) : 404;
        if (refusal != 0 && stream->head().status == 204)
            return handOver(exchange, nullptr, refusal, 0);
        sendHead();
    }

    // ---- Connections and the head deadline -------------------------------------------------------

    void connectionStarted(MHD_Connection* connection, void** context)
    {
        // The state becomes the socket context, which connectionState later reads back through
        // MHD_CONNECTION_INFO_SOCKET_CONTEXT.
        auto* state = new ConnectionState;
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        state->fd = info != nullptr ? info->connect_fd : -1;
        *context = state;
        std::lock_guard lock(connectionsMutex);
        connections.insert(state);
    }

    void connectionClosed(MHD_Connection* connection, void** context)
    {
        auto* state = static_cast<ConnectionState*>(*context);
        if (state == nullptr)
            return;
        // A target remains pending when uriReceived saw a request line that access never took. It
        // is logged with only that line.
        if (!state->pendingTarget.empty()) {
            // A request line came, but the server refused the request before its handler ran.
            AccessRecord record;
            record.client = peerAddress(connection);
            record.time = std::chrono::system_clock::now();
            record.requestLine = state->pendingTarget;
            accessLog.write(record);
        }
        {
            // The state leaves the set under the lock before it is deleted, so the watchdog never
            // walks over freed state.
            std::lock_guard lock(connectionsMutex);
            connections.erase(state);
        }
        delete state;
        *context = nullptr;
    }

    // Closes every connection that has waited for a request head longer than the deadline:
    // a client that trickles a head, or sits idle between requests, holds nothing for long.
    void enforceHeadDeadline()
    {
        // The lock is held except while waiting, and the wait ends every 250 ms or on notify. With
        // headTimeoutSeconds 10, a connection waiting 10.2 s outside a request is shut down.
        // shutdown, not close, leaves the descriptor to libmicrohttpd, which then closes the
        // connection and calls connectionClosed.
        std::unique_lock lock(connectionsMutex);
        while (!stopping) {
            watchdogWake.wait_for(lock, std::chrono::milliseconds(250));
            const auto limit = Clock::now() - std::chrono::seconds(options.headTimeoutSeconds);
            for (ConnectionState* state : connections)
                if (!state->inRequest && !state->cutOff && state->waitingSince < limit && state->fd >= 0) {
                    ::shutdown(state->fd, SHUT_RDWR);
                    state->cutOff = true;
                }
        }
    }

    // ---- libmicrohttpd callbacks ---------------------------------------------------------------

    static void* uriReceived(void* cls, const char* uri, MHD_Connection* connection)
    {
        (void)cls;
        // Keeps the raw URI with its query string, which the url given to access lacks. Returning
        // nullptr leaves the request context empty, so the first access call creates the Exchange.
        if (ConnectionState* state = connectionState(connection))
            state->pendingTarget = uri;
        return nullptr;
    }

    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
        const char* version, const char* uploadData, size_t* uploadSize, void** context)
    {
        auto& self = *static_cast<Implementation*>(cls);
        auto* exchange = static_cast<Exchange*>(*context);
        if (exchange == nullptr) {
            // The first access call for a request: create the exchange, count it in flight, and
            // mark the connection as in a request.
            exchange = new Exchange(connection, url, method, version);
            *context = exchange;
            ++self.inFlight;
            if (ConnectionState* state = connectionState(connection)) {
                std::lock_guard lock(self.connectionsMutex);
                state->inRequest = true;
                exchange->target = state->pendingTarget.empty() ? url : state->pendingTarget;
                // Clearing the pending target tells connectionClosed that this request reached the
                // handler and will be logged by completed.
                state->pendingTarget.clear();
            }
            exchange->record.client = peerAddress(connection);
            exchange->record.time = std::chrono::system_clock::now();
            exchange->record.requestLine = exchange->method + " " + exchange->target + " " + exchange->version;
            exchange->record.referer = headerValue(connection, "Referer");
            exchange->record.userAgent = headerValue(connection, "User-Agent");
            std::string user, password;
            // The Basic user name is logged whether or not it is valid; preferences checks the
            // credentials on its own.
            if (parseBasicAuthorization(headerValue(connection, "Authorization"), user, password))
                exchange->record.user = user;
            return self.onHead(*exchange);
        }
        switch (exchange->phase) {
        case Exchange::Phase::Head:
            return self.onHead(*exchange);
        case Exchange::Phase::Body:
            // Body data is consumed in full, which setting the size to zero reports. A call with
            // zero size marks the end of the body and routes the request.
            if (*uploadSize != 0) {
                self.onBody(*exchange, uploadData, *uploadSize);
                *uploadSize = 0;
                return MHD_YES;
            }
            return self.onComplete(*exchange);
        case Exchange::Phase::Working:
            return MHD_YES;  // resumed early; the worker has not handed over yet
        case Exchange::Phase::Ready:
            break;
        }
        std::lock_guard lock(exchange->mutex);
        // The response is taken exactly once, and nulling the field keeps the destructor from
        // destroying it again.
        MHD_Response* response = std::exchange(exchange->ready, nullptr);
        if (response == nullptr)
            return self.errorAnswer(*exchange, exchange->readyStatus);
        return self.answer(*exchange, exchange->readyStatus, response, exchange->readyBytes);
    }

    static void completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode)
    {
        auto& self = *static_cast<Implementation*>(cls);
        auto* exchange = static_cast<Exchange*>(*context);
        if (exchange == nullptr)
            return;
        // Each exchange is logged once, here, then freed. The connection goes back to waiting for
        // a head, and its deadline counts from now.
        self.accessLog.write(exchange->record);
        delete exchange;
        *context = nullptr;
        if (ConnectionState* state = connectionState(connection)) {
            std::lock_guard lock(self.connectionsMutex);
            state->inRequest = false;
            state->waitingSince = Clock::now();
        }
        --self.inFlight;
    }

    static void connectionNotice(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code)
    {
        auto& self = *static_cast<Implementation*>(cls);
        // Any code other than STARTED is treated as the connection closing.
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            self.connectionStarted(connection, context);
        else
            self.connectionClosed(connection, context);
    }

    // The target is decoded by the server exactly once, where it is used.
    static size_t keepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

    // Only a numeric address is accepted, and the first address returned is used. errno is saved
    // before freeaddrinfo so the reported cause is the socket call's own.
    bool listen(std::string& error)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(options.port);
        if (getaddrinfo(options.bindAddress.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
            error = "cannot listen on " + options.bindAddress + ": not a numeric IPv4 or IPv6 address";
            return false;
        }
        listenFd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
        const int yes = 1;
        // Each step runs only if the ones before it succeeded; SO_REUSEADDR allows a rebind while
        // old connections linger.
        bool ok = listenFd >= 0 && ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0
            && ::bind(listenFd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listenFd, 1024) == 0;
        const int failure = errno;
        freeaddrinfo(found);
        if (!ok) {
            error = "cannot listen on " + options.bindAddress + ":" + port + ": " + std::strerror(failure);
            if (listenFd >= 0)
                ::close(listenFd);
            listenFd = -1;
            return false;
        }
        sockaddr_storage bound {};
        socklen_t length = sizeof bound;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
        boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                      : reinterpret_cast<sockaddr_in&>(bound).sin_port);
        return true;
    }

    bool start(std::string& error)
    {
        // Steps run in order: access log, socket, worker pool, daemon, then watchdog. Each failure
        // returns with its message in error.
        if (!options.accessLog.empty() && !accessLog.open(options.accessLog, error))
            return false;
        if (!listen(error))
            return false;
        workers = std::make_unique<WorkerPool>(options.workers);
        // Suspend and resume must be allowed for startWork and handOver to work. An ioThreads
        // setting of 0 is raised to 1, and the memory limit is the header limit plus 16 KiB.
        const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
        daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, access, this,
            MHD_OPTION_LISTEN_SOCKET, listenFd,
            MHD_OPTION_THREAD_POOL_SIZE, options.ioThreads == 0 ? 1u : options.ioThreads,
            MHD_OPTION_CONNECTION_LIMIT, options.connectionLimit,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.perClientLimit,
            MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, options.maxHeaderBytes + size_t(16 << 10),
            MHD_OPTION_URI_LOG_CALLBACK, uriReceived, this,
            MHD_OPTION_NOTIFY_COMPLETED, completed, this,
            MHD_OPTION_NOTIFY_CONNECTION, connectionNotice, this,
            MHD_OPTION_UNESCAPE_CALLBACK, keepEscapes, this,
            MHD_OPTION_END);
        // On failure the socket is closed and the pool dropped, so start may be called again.
        if (daemon == nullptr) {
            error = "cannot start the HTTP server on " + options.bindAddress + ":" + std::to_string(boundPort);
            ::close(listenFd);
            listenFd = -1;
            workers.reset();
            return false;
        }
        watchdog = std::thread([this] { enforceHeadDeadline(); });
        return true;
    }

    void stop()
    {
        if (daemon == nullptr)
            return;
        // stopping also makes action writes fail and ends the watchdog's loop.
        stopping = true;
        // The I/O threads may still hold the quiesced socket in their epoll sets: it is closed
        // only after the daemon has stopped them.
        const int quiet = MHD_quiesce_daemon(daemon);
        const auto deadline = Clock::now() + std::chrono::seconds(options.stopTimeoutSeconds);
        // Polls every 20 ms until no request is in flight or stopTimeoutSeconds has passed.
        while (inFlight > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        watchdogWake.notify_all();
        if (watchdog.joinable())
            watchdog.join();
        workers.reset();  // the jobs still queued run and hand over first
        MHD_stop_daemon(daemon);
        daemon = nullptr;
        if (quiet >= 0)
            ::close(quiet);
        listenFd = -1;
    }
};

// Nothing is opened until start is called.
HttpServer::HttpServer(Host& host, fs::path site, RenderOptions render, ServerOptions options)
    : implementation_(new Implementation(host, std::move(site), render, std::move(options)))
{
}

// stop returns at once when the daemon never started or has already stopped, so the destructor is
// harmless after an explicit stop.
HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string& error) { return implementation_->start(error); }

// 0 until start has bound the socket.
uint16_t HttpServer::port() const { return implementation_->boundPort; }

void HttpServer::stop() { implementation_->stop(); }

}  // namespace jevhost
