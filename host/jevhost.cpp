/*
 * Implements the host library. It turns request options into a Request with CGI variables,
 * arguments and cookies, and it drives the loaded module through short-lived Sessions over the
 * shared HostState. Each call that reaches the module (initialisation, rendering, actions,
 * preference requests) builds a Session on state_, a request and a Response, passes onLog along
 * and hands the module a context for one selector. load opens the module that every later call
 * processes through, and openDatabase installs the store that databaseName and databaseFiles
 * report on.
 */
#include "jevhost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "http_text.h"

namespace jevhost {

namespace fs = std::filesystem;

namespace {

// Reported to the module as SERVER_SOFTWARE.
constexpr const char* kServerSoftware = "jevhost/1.0";

// A browser-like CGI/1.1 environment; buildRequest applies the caller's overrides afterwards, so
// any of these can be replaced. Either an urlencoded form or multipart fields make a POST, but
// CONTENT_LENGTH is only set for the urlencoded text, whose size is known here.
void setDefaultCgi(Request& request, const RequestOptions& options, const std::string& scriptName)
{
    auto& cgi = request.cgi;
    cgi["GATEWAY_INTERFACE"] = "CGI/1.1";
    cgi["SERVER_SOFTWARE"] = kServerSoftware;
    cgi["SERVER_PROTOCOL"] = "HTTP/1.0";
    cgi["SERVER_NAME"] = "localhost";
    cgi["SERVER_PORT"] = "80";
    cgi["REMOTE_ADDR"] = "127.0.0.1";
    cgi["REMOTE_HOST"] = "127.0.0.1";
    cgi["SCRIPT_NAME"] = scriptName;
    cgi["QUERY_STRING"] = options.query;
    const bool posted = !options.form.empty() || !options.formFields.empty();
    cgi["REQUEST_METHOD"] = posted ? "POST" : "GET";
    if (posted)
        cgi["CONTENT_TYPE"] = options.contentType.empty() ? "application/x-www-form-urlencoded" : options.contentType;
    if (!options.form.empty())
        cgi["CONTENT_LENGTH"] = std::to_string(options.form.size());
    if (!options.cookie.empty())
        cgi["HTTP_COOKIE"] = options.cookie;
}

// With Basic authentication the user name travels in REMOTE_USER and the password in
// AUTH_TYPE, as the module expects of its host.
void applyBasicAuthentication(Request& request)
{
    // The header is read from the cgi map, so it only takes effect when passed as an override; a
    // malformed or non-Basic value leaves REMOTE_USER and AUTH_TYPE unset.
    const auto header = request.cgi.find("HTTP_AUTHORIZATION");
    std::string user, password;
    if (header != request.cgi.end() && parseBasicAuthorization(header->second, user, password)) {
        request.cgi["REMOTE_USER"] = user;
        request.cgi["AUTH_TYPE"] = password;
    }
}

}  // namespace

std::optional<Request> buildRequest(const RequestOptions& options, std::string& error)
{
    std::error_code failed;
    Request request;
    // With resolved set the paths are used as given and no file system check runs; otherwise
    // canonical resolves links and fails on a missing path.
    const fs::path site = options.resolved ? options.site : fs::canonical(options.site, failed);
    if (failed || (!options.resolved && !fs::is_directory(site))) {
        error = "site folder not found: " + options.site.string();
        return std::nullopt;
    }
    request.documentRoot = request.regionRoot = site;
    std::string scriptName = "/";
    if (!options.page.empty()) {
        const fs::path page = options.resolved ? options.page : fs::canonical(options.page, failed);
        if (failed || (!options.resolved && !fs::is_regular_file(page))) {
            error = "page not found: " + options.page.string();
            return std::nullopt;
        }
        request.pagePath = page;
        // SCRIPT_NAME is "/" plus the page's path below the site in forward slashes: site /srv/www
        // and page /srv/www/news/a.html give "/news/a.html", whose hash becomes the page id. An
        // action keeps "/".
        scriptName += page.lexically_relative(site).generic_string();
        request.pageId = stableHash(scriptName);
    }
    // Defaults go in before the overrides so the overrides win, and authentication runs after them
    // so it sees an overriding HTTP_AUTHORIZATION.
    setDefaultCgi(request, options, scriptName);
    for (const auto& [name, value] : options.cgi)
        request.cgi[name] = value;
    applyBasicAuthentication(request);

    request.pathArguments = parseQuery(request.cgi["QUERY_STRING"]);
    // Multipart fields, when present, take the place of the urlencoded body.
    request.formArguments = options.formFields.empty() ? parseQuery(options.form) : options.formFields;
    request.cookies = parseCookies(request.cgi.count("HTTP_COOKIE") ? request.cgi["HTTP_COOKIE"] : "");
    // The Host header, else SERVER_NAME, cut at the first colon: "example.com:8080" gives virtual
    // host "example.com".
    const std::string& hostHeader = request.cgi.count("HTTP_HOST") ? request.cgi["HTTP_HOST"] : request.cgi["SERVER_NAME"];
    request.virtualHost = hostHeader.substr(0, hostHeader.find(':'));
    return request;
}

bool Host::load(const std::string& modulePath, std::string& error)
{
    if (!module_.open(modulePath)) {
        error = module_.error();
        return false;
    }
    // Initialisation runs with an empty request and a discarded response. Its answer only sets
    // registration.succeeded; load reports success once the library opened, so a failed
    // initialisation shows in the registration rather than here.
    Request none;
    Response unused;
    Session session(state_, none, unused);
    session.onLog = onLog;
    HostContext context = session.context(selector::kInitialise);
    state_.registration.succeeded = module_.process(context) == result::kSuccess;
    return true;
}

bool Host::openDatabase(const std::string& location, std::string& error)
{
    // The current database stays in place when the new one fails to open.
    auto database = std::make_unique<DatabaseService>();
    if (!database->open(location, error))
        return false;
    state_.database = std::move(database);
    return true;
}

std::string Host::databaseName() const
{
    return state_.database ? state_.database->store().describe() : std::string();
}

std::vector<fs::path> Host::databaseFiles() const
{
    return state_.database ? state_.database->store().files() : std::vector<fs::path>();
}

bool readWholeFile(const fs::path& path, std::string& content)
{
    // One open, one size, one read for a page of any common size: this runs for every page.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    bool whole = ::fstat(descriptor, &status) == 0;
    content.clear();
    if (whole)
        content.resize(size_t(status.st_size) + 1);  // one byte more: a file that grew shows it
    size_t filled = 0;
    // Reads until read returns 0; a full buffer grows to twice its size plus 4096, so a 1000-byte
    // file that grew to 1500 after fstat fills 1001 bytes, grows to 6098 and reads on. Any error
    // but EINTR ends with false, and content keeps only what was read.
    while (whole) {
        if (filled == content.size())
            content.resize(content.size() * 2 + 4096);
        const ssize_t got = ::read(descriptor, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        filled += size_t(got);
    }
    ::close(descriptor);
    content.resize(filled);
    return whole;
}

std::optional<fs::path> defaultDatabaseFile(const fs::path& site)
{
    fs::path state;
    // Only absolute values are used; a relative XDG_STATE_HOME or HOME counts as unset.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        state = fs::path(home) / ".local" / "state";
    else
        return std::nullopt;
    // Named after the site folder, with a hash of its whole path so that two sites called
    // "www" keep apart.
    const std::string folder = site.filename().empty() ? "root" : site.filename().string();
    char hash[9];
    // Eight lowercase hex digits of the whole path's hash, so /srv/www becomes www-<hash>.sqlite.
    std::snprintf(hash, sizeof hash, "%08x", stableHash(site.string()));
    return state / "jevhost" / (folder + "-" + hash + ".sqlite");
}

Outcome Host::renderPage(Request& request, std::string_view page, RenderOptions options)
{
    // The text is parsed through the cache under the page's path with the module's registration,
    // then rendered as a parsed page.
    return renderPage(request, *pages_.parsed(request.pagePath.string(), page, state_.registration), options);
}

Outcome Host::renderPage(Request& request, const ParsedPage& page, RenderOptions options)
{
    // A fresh Session per render: the module sets status and headers in outcome.response through
    // it while the processor builds the body.
    Outcome outcome;
    Session session(state_, request, outcome.response);
    session.onLog = onLog;
    PageProcessor processor(module_, session, options);
    outcome.body = processor.render(page);
    return outcome;
}

std::shared_ptr<const ParsedPage> Host::parsedPage(const fs::path& page)
{
    std::string text;
    if (!readWholeFile(page, text))
        return nullptr;
    return pages_.parsed(page.string(), text, state_.registration);
}

std::optional<Outcome> Host::runAction(Request& request, const std::string& name,
    std::function<bool(std::string_view)> sink)
{
    // An empty name from actionNamed means nothing is registered.
    const std::string registered = state_.registration.actionNamed(name);
    if (registered.empty())
        return std::nullopt;
    Outcome outcome;
    Session session(state_, request, outcome.response);
    session.onLog = onLog;
    session.actionName = registered;
    // startCall runs before the sink is set; with a sink the output goes out through onWrite,
    // without one it is gathered in written and copied into the body.
    session.startCall();
    session.onWrite = std::move(sink);
    HostContext context = session.context(selector::kRunAction);
    outcome.answer = module_.process(context);
    outcome.body = session.written;
    return outcome;
}

std::string Host::preferenceForm(Request& request) { return preferenceRequest(request, selector::kPreferenceForm); }

void Host::storePreferences(Request& request) { preferenceRequest(request, selector::kStorePreferences); }

std::string Host::preferenceRequest(Request& request, Selector selector)
{
    // Both preference selectors share this path; the Response is discarded, so only what the
    // module writes is kept, and storePreferences drops even that.
    Response unused;
    Session session(state_, request, unused);
    session.onLog = onLog;
    session.startCall();
    HostContext context = session.context(selector);
    module_.process(context);
    return session.written;
}

std::string responseHead(const Response& response)
{
    static constexpr std::pair<int, const char*> kReasons[] = {
        { 200, "OK" }, { 302, "Found" }, { 401, "Unauthorized" }, { 404, "Not Found" },
    };
    // A reason set on the response wins; else one of the four known codes supplies it, and any
    // other status gets an empty reason, as in "HTTP/1.0 500 \n".
    std::string reason = response.reason;
    for (const auto& [status, text] : kReasons)
        if (reason.empty() && status == response.status)
            reason = text;
    // Lines end with a bare newline, not CRLF, and a redirect adds Location after the other
    // headers.
    std::string head = "HTTP/1.0 " + std::to_string(response.status) + " " + reason + "\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\n";
    if (!response.redirect.empty())
        head += "Location: " + response.redirect + "\n";
    return head;
}

}  // namespace jevhost
