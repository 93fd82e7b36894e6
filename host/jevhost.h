// The reference host as a library: loads the module, initialises it once, builds requests,
// renders pages and runs actions. The command line and the benchmarks drive it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_services.h"
#include "module_loader.h"
#include "page_processor.h"

namespace jevhost {

struct RequestOptions {
    std::filesystem::path site;  // document root and region root
    std::filesystem::path page;  // empty for an action
    std::string query;
    std::string form;            // an urlencoded body
    Entries formFields;          // or the fields of a multipart body, in order
    std::string contentType;     // the body's type, when it is not urlencoded
    std::string cookie;
    Entries cgi;                 // overrides, applied last
    bool resolved = false;       // site and page are canonical and checked already (by the server)
};

// The request a browser would send for the options; nullopt with a message when the site or
// the page cannot be used.
std::optional<Request> buildRequest(const RequestOptions& options, std::string& error);

struct Outcome {
    std::string body;
    Response response;
    uint32_t answer = 0;  // what the module answered an action
};

class Host {
public:
    // Loads and initialises the module; false with a message in `error`.
    bool load(const std::string& modulePath, std::string& error);

    // Keeps the site's data and region preferences in this SQLite file or PostgreSQL database
    // (a postgresql:// URI).
    bool openDatabase(const std::string& location, std::string& error);
    // Where the site's data is, for people (no password).
    std::string databaseName() const;

    const Registration& registration() const { return state_.registration; }
    HostState& state() { return state_; }
    // The site database's files (the database, its write-ahead log, shared memory and
    // journal); empty when none is open or it is on a server. No server ever hands these out.
    std::vector<std::filesystem::path> databaseFiles() const;

    std::function<void(const LogLine&)> onLog;

    Outcome renderPage(Request& request, std::string_view page, RenderOptions options);
    Outcome renderPage(Request& request, const ParsedPage& page, RenderOptions options);
    // The page file read and parsed (the kept parse while its bytes stay the same); nullptr
    // when it cannot be read.
    std::shared_ptr<const ParsedPage> parsedPage(const std::filesystem::path& page);
    // Runs the action registered under `name` (any letter case); nullopt when there is none.
    // With a sink, the raw response goes there as the action writes it (the body stays empty).
    std::optional<Outcome> runAction(Request& request, const std::string& name,
        std::function<bool(std::string_view)> sink = {});
    // The module's region preference form (its inner markup, without the form element).
    std::string preferenceForm(Request& request);
    // Stores the preferences a submitted form carries (the request's form arguments).
    void storePreferences(Request& request);
    // True when an action is registered under `name`.
    bool hasAction(const std::string& name) const { return !state_.registration.actionNamed(name).empty(); }

private:
    // "MGPr" or "MSPr" for the request; what the module wrote.
    std::string preferenceRequest(Request& request, Selector selector);

    LoadedModule module_;
    HostState state_;
    PageCache pages_;
};

// The whole content of a file; false when it cannot be read.
bool readWholeFile(const std::filesystem::path& path, std::string& content);

// The database file of a site when none is named: outside the document root, under
// $XDG_STATE_HOME/jevhost/ or ~/.local/state/jevhost/; nullopt when neither is known.
std::optional<std::filesystem::path> defaultDatabaseFile(const std::filesystem::path& site);

// "HTTP/1.0 302 Found", the headers and a Location header for a redirect, one per line.
std::string responseHead(const Response& response);

}  // namespace jevhost
