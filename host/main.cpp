// jevhost: the reference host of the tag module, on the command line.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

#include "digit_images.h"
#include "http_server.h"
#include "http_text.h"
#include "jevhost.h"

namespace {

// Ties each --log-level spelling to its LogLevel; run scans kLogLevels to turn the checked option
// into a level.
struct LogLevelName {
    const char* name;
    jevhost::LogLevel level;
};

constexpr LogLevelName kLogLevels[] = {
    { "note", jevhost::LogLevel::Note }, { "warning", jevhost::LogLevel::Warning },
    { "error", jevhost::LogLevel::Error }, { "failure", jevhost::LogLevel::Failure },
};

// One Options serves every subcommand, as each option is bound to a field and only one subcommand
// is parsed. target is the page for render and the name for action; cgi holds raw NAME=VALUE texts
// that run splits into request.cgi.
struct Options {
    std::string target;
    jevhost::RequestOptions request;
    std::vector<std::string> cgi;
    std::string site;
    std::string modulePath = defaultModulePath();
    std::string database;
    std::string logLevel = "note";
    bool headers = false;
    bool development = false;
    jevhost::ServerOptions server;
    std::string adminPasswordFile;
};

void addRequestOptions(CLI::App& command, Options& options)
{
    command.add_option("--query", options.request.query, "the query string; its arguments are the path arguments");
    command.add_option("--form", options.request.form,
        "an application/x-www-form-urlencoded body; makes the request a POST");
    command.add_option("--cookie", options.request.cookie, "a Cookie header");
    command.add_option("--cgi", options.cgi, "NAME=VALUE: set a CGI variable (repeatable); HTTP_AUTHORIZATION with "
                                             "Basic credentials sets REMOTE_USER and AUTH_TYPE")
        ->check([](const std::string& value) {
            // Refuses a value without '=' or with an empty name; an empty value fails the '=' test
            // first, so front() is never reached on it.
            return value.find('=') == std::string::npos || value.front() == '=' ? std::string("--cgi needs NAME=VALUE")
                                                                                : std::string();
        });
    command.add_flag("--headers", options.headers, "print the status line and response headers, then an empty line");
}

void addCommonOptions(CLI::App& command, Options& options)
{
    command.add_option("--module", options.modulePath, "the module library (default: libjev.so beside jevhost)");
    command.add_option("--db", options.database, "the site's database: an SQLite file (default: "
        "$XDG_STATE_HOME/jevhost/SITE-HASH.sqlite, or under ~/.local/state) or a postgresql:// URI");
    command.add_flag("--dev", options.development, "development mode: error reports also appear in the page");
    command.add_option("--log-level", options.logLevel, "the least level of log line printed")
        ->check(CLI::IsMember({ "note", "warning", "error", "failure" }));
}

void addServerOptions(CLI::App& command, jevhost::ServerOptions& server)
{
    // The ranges bound each value at parse time, before ServerOptions holds it; --max-header 512,
    // for one, is refused there.
    command.add_option("--port", server.port, "the port (0 picks a free one)")->check(CLI::Range(0, 65535));
    command.add_option("--bind", server.bindAddress, "the address to listen on (IPv4 or IPv6)");
    command.add_option("--workers", server.workers, "threads that render pages and run actions")
        ->check(CLI::Range(1, 256));
    command.add_option("--io-threads", server.ioThreads, "threads that move bytes")->check(CLI::Range(1, 64));
    command.add_option("--max-body", server.maxBodyBytes, "largest request body in bytes (413 beyond)")
        ->check(CLI::Range(uint64_t(0), uint64_t(1) << 40));
    command.add_option("--max-header", server.maxHeaderBytes, "largest request line and headers in bytes (414, 431)")
        ->check(CLI::Range(size_t(1024), size_t(1) << 24));
    command.add_option("--head-timeout", server.headTimeoutSeconds,
        "seconds a connection may take to send a request head, or wait between requests")
        ->check(CLI::Range(1, 3600));
    command.add_option("--idle-timeout", server.idleTimeoutSeconds, "seconds without any byte moving")
        ->check(CLI::Range(1, 86400));
    command.add_option("--max-connections", server.connectionLimit, "connections at once")
        ->check(CLI::Range(1, 1000000));
    command.add_option("--max-per-client", server.perClientLimit, "connections at once from one address")
        ->check(CLI::Range(1, 1000000));
    command.add_option("--stop-timeout", server.stopTimeoutSeconds,
        "seconds requests in flight may take to finish after SIGINT or SIGTERM")
        ->check(CLI::Range(0, 3600));
    command.add_option("--access-log", server.accessLog, "FILE, or - for standard output: one line per request "
                                                        "in the combined format");
    command.add_option("--admin-user", server.adminUser,
        "administrator of the region preferences page /.jevhost/preferences (Basic authentication); its "
        "password comes from --admin-password-file or JEVHOST_ADMIN_PASSWORD. Without both the page does not exist");
}

// The administrator's password: the first line of the file, else the environment variable.
bool readAdminPassword(const std::string& file, jevhost::ServerOptions& server, std::string& error)
{
    // Without an administrator the preferences page does not exist, so no password is needed.
    if (server.adminUser.empty())
        return true;
    if (!file.empty()) {
        std::string content;
        if (!jevhost::readWholeFile(file, content)) {
            error = "cannot read the admin password file " + file;
            return false;
        }
        // Only the first line counts, up to a CR or LF, so a file ending in a newline gives the
        // password without it. The file wins over the environment, and an unreadable file fails
        // even when the variable is set.
        server.adminPassword = content.substr(0, content.find_first_of("\r\n"));
    } else if (const char* fromEnvironment = std::getenv("JEVHOST_ADMIN_PASSWORD")) {
        server.adminPassword = fromEnvironment;
    }
    // Nothing from either source, an empty first line included, refuses to serve.
    if (server.adminPassword.empty()) {
        error = "--admin-user needs a password: --admin-password-file FILE or JEVHOST_ADMIN_PASSWORD";
        return false;
    }
    return true;
}

int printRegistration(const jevhost::Registration& r)
{
    std::printf("module name      %s\n", r.moduleName.c_str());
    std::printf("module version   %s\n", r.moduleVersion.c_str());
    std::printf("module author    %s\n", r.moduleAuthor.c_str());
    std::printf("version tracker  %s\n", r.versionTracker.c_str());
    for (const auto& [name, kind] : r.tags)
        std::printf("tag              %-22s kind 0x%02X\n", name.c_str(), kind);
    for (const std::string& action : r.actions)
        std::printf("action           %s.jevmodule\n", action.c_str());
    std::printf("initialisation   %s\n", r.succeeded ? "succeeded" : "failed");
    // Exit status 1 when the module's initialisation failed, so a script can test it.
    return r.succeeded ? 0 : 1;
}

void print(const jevhost::Outcome& outcome, bool headers)
{
    // The head ends in its own newline and one more is written here, making the empty line before
    // the body.
    if (headers)
        std::cout << jevhost::responseHead(outcome.response) << "\n";
    std::cout << outcome.body;
    std::cout.flush();
}

// "ImageServer": the host's own counter digit images, as a raw response like an action's.
int printDigitImage(const jevhost::Request& request, bool headers)
{
    // The image is named by the "name" query argument; a missing and an unknown name both fail,
    // with a 404 status line only under --headers.
    const std::string* name = jevhost::findEntry(request.pathArguments, "name");
    const auto image = name != nullptr ? jevhost::digitImage(*name) : std::nullopt;
    if (!image) {
        std::cerr << "jevhost: no digit image of that name\n";
        if (headers)
            std::cout << "HTTP/1.0 404 Not Found\r\n\r\n";
        return 1;
    }
    // Written as a raw HTTP response with CRLF line ends and a Content-Length, the shape an
    // action's raw output has.
    std::cout << "HTTP/1.0 200 OK\r\nContent-Type: " << jevhost::kDigitImageType << "\r\nCache-Control: "
              << jevhost::kDigitImageCaching << "\r\nContent-Length: " << image->size() << "\r\n\r\n" << *image;
    return 0;
}

// Serves until SIGINT or SIGTERM, then stops gracefully and answers 0.
int serve(jevhost::Host& host, const jevhost::Request& site, const Options& options)
{
    // The signals are taken by this thread alone: every thread the server starts inherits
    // the mask, and sigwait below receives them.
    sigset_t stopSignals;
    // Blocking must happen before HttpServer starts its threads so they inherit the mask; a thread
    // with the signals unblocked could receive one and sigwait would not see it.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a closed connection fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The region root, which is the canonical site, is served, with development mode passed as the
    // render option.
    jevhost::HttpServer server(host, site.regionRoot, jevhost::RenderOptions { options.development }, options.server);
    std::string error;
    if (!server.start(error)) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }
    const bool v6 = options.server.bindAddress.find(':') != std::string::npos;
    std::cerr << "jevhost: serving " << site.regionRoot.string() << " on http://"
              << (v6 ? "[" + options.server.bindAddress + "]" : options.server.bindAddress) << ":" << server.port()
              << "/\n";
    int received = 0;
    // Waits for either signal; stop then lets requests in flight finish within the stop timeout
    // before serve returns 0.
    sigwait(&stopSignals, &received);
    std::cerr << "jevhost: stopping on signal " << received << "\n";
    server.stop();
    return 0;
}

int run(const std::string& command, Options& options)
{
    // The --log-level check guarantees a match, so the Note start value is only a fallback.
    jevhost::LogLevel least = jevhost::LogLevel::Note;
    for (const LogLevelName& entry : kLogLevels)
        if (options.logLevel == entry.name)
            least = entry.level;
    jevhost::Host host;
    // Lines at or above the chosen level go to standard error with control bytes escaped, so a
    // module's text cannot add lines of its own.
    host.onLog = [least](const jevhost::LogLine& line) {
        if (line.level >= least)
            std::cerr << "jevhost [" << jevhost::levelName(line.level) << "] "
                      << jevhost::escapeControlBytes(line.text) << "\n";
    };
    std::string error;
    // The module is loaded and initialised first, since the registration command needs nothing
    // else.
    if (!host.load(options.modulePath, error)) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }
    if (command == "registration")
        return printRegistration(host.registration());

    // Split at the first '=', so a value may contain more: "A=b=c" sets A to "b=c". The parse-time
    // check guarantees a '=' is there.
    for (const std::string& assignment : options.cgi) {
        const size_t equals = assignment.find('=');
        options.request.cgi.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    options.request.site = options.site;
    // Without --site, render uses the page's folder, or "." for a bare name like "index.html";
    // action and serve use the current folder.
    if (command == "render") {
        options.request.page = options.target;
        if (options.site.empty())
            options.request.site = std::filesystem::path(options.target).parent_path().empty()
                ? std::filesystem::path(".")
                : std::filesystem::path(options.target).parent_path();
    } else if (options.site.empty()) {
        options.request.site = ".";
    }
    // buildRequest canonicalises the site, so the default database name below comes from the
    // absolute path and is the same whichever relative spelling was given.
    auto request = jevhost::buildRequest(options.request, error);
    if (!request) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }
    std::string database = options.database;
    if (database.empty()) {
        const auto fallback = jevhost::defaultDatabaseFile(request->regionRoot);
        if (!fallback) {
            std::cerr << "jevhost: no place for the site database: set --db, XDG_STATE_HOME or HOME\n";
            return 1;
        }
        database = fallback->string();
    }
    // Every command but registration opens the database, even a single render or action.
    if (!host.openDatabase(database, error)) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }

    if (command == "serve") {
        // The password is checked only for serve, after the database opened; a missing one exits
        // 2, as a usage error does.
        if (!readAdminPassword(options.adminPasswordFile, options.server, error)) {
            std::cerr << "jevhost: " << error << "\n";
            return 2;
        }
        std::cerr << "jevhost: site database " << host.databaseName() << "\n";
        return serve(host, *request, options);
    }
    if (command == "render") {
        std::string page;
        if (!jevhost::readWholeFile(request->pagePath, page)) {
            std::cerr << "jevhost: cannot read page " << options.target << "\n";
            return 1;
        }
        print(host.renderPage(*request, page, jevhost::RenderOptions { options.development }), options.headers);
        return 0;
    }
    // The host's own image server is tried first, ignoring letter case, so a module action of that
    // name is never reached here.
    if (jevhost::sameName(options.target, jevhost::kImageServerName))
        return printDigitImage(*request, options.headers);
    // runAction matches any letter case and answers nullopt when nothing is registered under the
    // name.
    const auto outcome = host.runAction(*request, options.target);
    if (!outcome) {
        std::cerr << "jevhost: the module has no action named " << options.target << "\n";
        return 1;
    }
    print(*outcome, options.headers);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app("jevhost: the reference host of the JEV tag module", "jevhost");
    // Exactly one subcommand is required, so get_subcommands().front() below has one after a parse
    // that did not throw.
    app.require_subcommand(1);
    app.footer("The module reads JEV_COOKIE_KEY, JEV_FILESERVER_KEY and JEV_VERSION_URL from the environment.\n"
               "JEV_FILESERVER_PLAIN_URLS=1 also lets fileserver.jevmodule answer plain url= links, which can\n"
               "name any file of the site, page sources included; they are refused unless it is set.");
    Options options;

    CLI::App* render = app.add_subcommand("render", "process PAGE and print the result");
    render->add_option("PAGE", options.target, "the page")->required();
    CLI::App* action = app.add_subcommand("action", "run the module's URL action NAME and print its raw response");
    action->add_option("NAME", options.target, "the action")->required();
    CLI::App* serveCommand = app.add_subcommand("serve",
        "serve the site over HTTP: pages rendered, NAME.jevmodule runs an action, other files as they are");
    CLI::App* registration = app.add_subcommand("registration", "print what the module registers with its host");
    // The shared options go to the three commands that work on a site; registration takes only
    // --module.
    for (CLI::App* command : { render, action, serveCommand }) {
        addCommonOptions(*command, options);
        command->add_option("--site", options.site, "document root and region root (default: the page's folder, "
                                                    "or the current folder)");
    }
    for (CLI::App* command : { render, action })
        addRequestOptions(*command, options);
    registration->add_option("--module", options.modulePath, "the module library");
    addServerOptions(*serveCommand, options.server);
    serveCommand->add_option("--admin-password-file", options.adminPasswordFile,
        "a file whose first line is the administrator's password");

    // Help requests print the help and exit 0; any other parse error exits 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& failure) {
        std::cerr << "jevhost: " << failure.what() << "\nRun with --help for more information.\n";
        return 2;
    }
    return run(app.get_subcommands().front()->get_name(), options);
}
