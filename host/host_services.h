// The host's side of the module protocol: one Session per request answers every selector of
// the host callback with the buffer conventions (asking for a larger buffer with "MBtS"), and
// records what the module registered, wrote, reported and logged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "callback_buffers.h"
#include <jev/abi.h>
#include "database_service.h"
#include "request.h"

namespace jevhost {

using Preferences = std::map<std::string, std::string>;

struct Registration {
    std::string moduleName;
    std::string moduleVersion;
    std::string moduleAuthor;
    std::string versionTracker;
    std::vector<std::pair<std::string, uint32_t>> tags;  // name and kind word, in order
    std::vector<std::string> actions;
    std::map<std::string, uint32_t, std::less<>> kinds;  // by lower-cased tag name
    bool succeeded = false;

    // The kind word of a registered tag (any letter case), or 0.
    uint32_t kindOf(std::string_view name) const;
    // The registered action name matching `name` in any letter case, or empty text.
    std::string actionNamed(const std::string& name) const;
};

// What outlives a request: the module's registration, the site database and the region
// preferences (in the database when there is one).
class HostState {
public:
    Registration registration;
    std::unique_ptr<DatabaseService> database;

    std::string preference(const std::string& name, bool& found) const;
    // Every region preference at once: a page asks for one per tag. The copy in memory is
    // read again only when the store says that a preference changed.
    std::shared_ptr<const Preferences> allPreferences() const;
    void setPreference(const std::string& name, const std::string& value);
    void removePreference(const std::string& name);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> preferences_;  // without a database
    mutable std::shared_ptr<const Preferences> stored_;
    mutable uint64_t storedVersion_ = 0;
};

struct TagCall {
    const std::string& name;  // as written in the page
    const Entries& parameters;
    std::string body;
};

struct ErrorReport {
    std::string message;
    std::string hint;
};

class Session {
public:
    Session(HostState& state, Request& request, Response& response);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A context for one call of ProcessJEVRequest.
    HostContext context(Selector request);

    // Set by the caller around one tag or action call.
    const TagCall* currentTag = nullptr;
    std::string actionName;

    // What the module did during the current call.
    std::string written;           // "MWtS" text
    // When set, "MWtS" text goes here as it arrives instead of into `written`; false when the
    // receiver is gone, and the module is told its write failed.
    std::function<bool(std::string_view)> onWrite;
    bool askedForStatusOrRedirect = false;
    std::vector<ErrorReport> reports;

    // Every log line of the request, also handed to `onLog` as it arrives.
    std::vector<LogLine> log;
    std::function<void(const LogLine&)> onLog;

    const Registration& registration() const { return state_.registration; }
    const Response& response() const { return response_; }
    void startCall();
    void writeLog(LogLevel level, const std::string& text);

private:
    // The region preferences as this request first saw them, with its own changes.
    std::shared_ptr<const Preferences> preferences_;

    static uint32_t JEV_STDCALL callback(void* hostData, uint32_t selector, uint8_t* first, uint32_t* firstSize,
        uint8_t* second, uint32_t* secondSize, uint32_t* extra);
    static uint32_t JEV_STDCALL databaseCallback(void* hostData, uint32_t selector, uint32_t* handle,
        uint8_t* first, uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra);

    // The arguments of one callback.
    struct Call {
        uint8_t* first;
        uint32_t* firstSize;
        uint8_t* second;
        uint32_t* secondSize;
        uint32_t* extra;

        // Input texts carry their terminating 0 in the size word.
        std::string firstText() const { return inputText(first, firstSize); }
        std::string secondText() const { return inputText(second, secondSize); }
        uint32_t occurrence() const { return extra ? *extra : 0; }
    };

    // Each selector is answered by one family of operations.
    uint32_t answer(uint32_t selector, const Call& call);
    uint32_t answerOutput(uint32_t selector, const Call& call);
    uint32_t answerRegistration(uint32_t selector, const Call& call);
    uint32_t answerTag(uint32_t selector, const Call& call);
    uint32_t answerRequestFacts(uint32_t selector, const Call& call);
    uint32_t answerEntries(uint32_t selector, const Call& call);
    uint32_t answerResponse(uint32_t selector, const Call& call);
    uint32_t answerLocation(uint32_t selector, const Call& call);
    uint32_t answerPreference(uint32_t selector, const Call& call);
    uint32_t setPageVariable(const Call& call);

    HostState& state_;
    Request& request_;
    Response& response_;
};

}  // namespace jevhost
