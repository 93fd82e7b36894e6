// jevhost: the reference host of the tag module, on the command line.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "http_server.h"
#include "jevhost.h"

namespace {

constexpr const char* kUsage = R"(usage:
  jevhost render PAGE [options]     process PAGE and print the result
  jevhost action NAME [options]     run the module's URL action NAME and print its raw response
  jevhost serve [options]           serve the site over HTTP: pages rendered, NAME.jevmodule
                                    runs an action, other files as they are
  jevhost registration [--module FILE]
                                    print what the module registers with its host
  jevhost --help

options:
  --site DIR        document root and region root (default: the page's folder, or the
                    current folder for an action)
  --query STR       the query string; its arguments are the path arguments
  --form STR        an application/x-www-form-urlencoded body; makes the request a POST
  --cookie STR      a Cookie header
  --cgi NAME=VALUE  set a CGI variable (repeatable); HTTP_AUTHORIZATION with Basic
                    credentials sets REMOTE_USER and AUTH_TYPE
  --db FILE         the site's SQLite database (default: SITE/.jevhost/site.sqlite)
  --headers         print the status line and response headers, then an empty line
  --dev             development mode: error reports also appear in the page
  --module FILE     the module library (default: libjev.so beside jevhost)
  --port N          serve: the port (default 8080; 0 picks a free one)
  --bind ADDRESS    serve: the address to listen on (default 127.0.0.1)
)";

struct Options {
    std::string command;
    std::string target;
    jevhost::RequestOptions request;
    std::string modulePath = defaultModulePath();
    std::string database;
    std::string port = "8080";
    std::string bindAddress = "127.0.0.1";
    bool headers = false;
    bool development = false;
};

int usageError(const std::string& message)
{
    std::cerr << "jevhost: " << message << "\n" << kUsage;
    return 2;
}

// False with a message for an unknown option or one missing its value.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    const struct {
        const char* name;
        std::string Options::*text;
    } textOptions[] = { { "--module", &Options::modulePath }, { "--db", &Options::database },
        { "--port", &Options::port }, { "--bind", &Options::bindAddress } };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 == args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        bool handled = false;
        for (const auto& option : textOptions)
            if (arg == option.name) {
                if (!value(options.*option.text))
                    return false;
                handled = true;
            }
        if (handled)
            continue;
        std::string text;
        if (arg == "--site") {
            if (!value(text))
                return false;
            options.request.site = text;
        } else if (arg == "--query") {
            if (!value(options.request.query))
                return false;
        } else if (arg == "--form") {
            if (!value(options.request.form))
                return false;
        } else if (arg == "--cookie") {
            if (!value(options.request.cookie))
                return false;
        } else if (arg == "--cgi") {
            if (!value(text))
                return false;
            const size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--cgi needs NAME=VALUE";
                return false;
            }
            options.request.cgi.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        } else if (arg == "--headers") {
            options.headers = true;
        } else if (arg == "--dev") {
            options.development = true;
        } else if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return false;
        } else if (options.command.empty()) {
            options.command = arg;
        } else if (options.target.empty()) {
            options.target = arg;
        } else {
            error = "unexpected argument " + arg;
            return false;
        }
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
    return r.succeeded ? 0 : 1;
}


void print(const jevhost::Outcome& outcome, bool headers)
{
    if (headers)
        std::cout << jevhost::responseHead(outcome.response) << "\n";
    std::cout << outcome.body;
    std::cout.flush();
}

int serve(jevhost::Host& host, const jevhost::Request& site, const Options& options)
{
    jevhost::HttpServer server(host, site.regionRoot, jevhost::RenderOptions { options.development });
    const int port = server.bind(options.bindAddress, std::atoi(options.port.c_str()));
    if (port < 0) {
        std::cerr << "jevhost: cannot listen on " << options.bindAddress << ":" << options.port << "\n";
        return 1;
    }
    std::cerr << "jevhost: serving " << site.regionRoot.string() << " on http://" << options.bindAddress << ":" << port
              << "/\n";
    server.run();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    Options options;
    std::string error;
    if (!parseOptions(args, options, error))
        return usageError(error);
    const bool known = options.command == "render" || options.command == "action" || options.command == "registration"
        || options.command == "serve";
    if (!known)
        return usageError(options.command.empty() ? "no command given" : "unknown command " + options.command);
    if ((options.command == "render" || options.command == "action") && options.target.empty())
        return usageError(options.command + " needs a " + (options.command == "render" ? "PAGE" : "NAME"));

    jevhost::Host host;
    host.onLog = [](const jevhost::LogLine& line) {
        std::cerr << "jevhost [" << jevhost::levelName(line.level) << "] " << line.text << "\n";
    };
    if (!host.load(options.modulePath, error)) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }
    if (options.command == "registration")
        return printRegistration(host.registration());

    if (options.command == "render") {
        options.request.page = options.target;
        if (options.request.site.empty())
            options.request.site = std::filesystem::path(options.target).parent_path().empty()
                ? std::filesystem::path(".")
                : std::filesystem::path(options.target).parent_path();
    } else if (options.request.site.empty()) {
        options.request.site = ".";
    }
    auto request = jevhost::buildRequest(options.request, error);
    if (!request) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }
    const std::filesystem::path databaseFile = options.database.empty()
        ? *jevhost::defaultDatabaseFile(request->regionRoot)
        : std::filesystem::path(options.database);
    if (!host.openDatabase(databaseFile, error)) {
        std::cerr << "jevhost: " << error << "\n";
        return 1;
    }

    if (options.command == "serve")
        return serve(host, *request, options);

    if (options.command == "render") {
        std::string page;
        if (!jevhost::readWholeFile(request->pagePath, page)) {
            std::cerr << "jevhost: cannot read page " << options.target << "\n";
            return 1;
        }
        print(host.renderPage(*request, page, jevhost::RenderOptions { options.development }), options.headers);
        return 0;
    }
    const auto outcome = host.runAction(*request, options.target);
    if (!outcome) {
        std::cerr << "jevhost: the module has no action named " << options.target << "\n";
        return 1;
    }
    print(*outcome, options.headers);
    return 0;
}
