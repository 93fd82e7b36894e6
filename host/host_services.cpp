/*
 * Answers the module's host callbacks for one request and keeps what outlives requests. The static
 * callback and databaseCallback are the entry points placed in each HostContext. They recover the
 * Session from hostData and turn any exception into a failure code. answer then dispatches each
 * selector to one family method, and database selectors go to the shared DatabaseService.
 * HostState holds the registration and the region preferences, either in the database's store or
 * in its own map under a mutex. It caches a snapshot that is tied to the store's version. Each
 * Session reads that snapshot once and layers its own changes on a private copy.
 */
#include "host_services.h"

#include <cstring>

#include "callback_buffers.h"
#include "http_text.h"
#include "page_processor.h"
#include "site_paths.h"

namespace jevhost {

namespace {

// A null pointer means the name was not found and becomes a failure; a found value goes out
// through give's buffer conventions.
uint32_t giveIfFound(const std::string* value, uint8_t* buffer, uint32_t* size)
{
    return value ? give(*value, buffer, size) : result::kUnknownFailure;
}

// Two output buffers (name and value) for the by-position operations.
uint32_t givePair(const Entries& entries, const uint32_t* index, uint8_t* name, uint32_t* nameSize, uint8_t* value,
    uint32_t* valueSize)
{
    // The position comes in the extra word. A missing size word or a position past the end fails.
    if (index == nullptr || nameSize == nullptr || valueSize == nullptr || *index >= entries.size())
        return result::kUnknownFailure;
    const auto& [key, text] = entries[*index];
    // If either text does not fit, nothing is copied and both size words are raised to at least
    // what is needed, never lowered, so one retry with both buffers enlarged succeeds. For
    // example, a 5-byte name against a 3-byte buffer and a 2-byte value against a 10-byte buffer
    // leave the sizes at 5 and 10.
    if (key.size() > *nameSize || text.size() > *valueSize) {
        *nameSize = uint32_t(std::max<size_t>(key.size(), *nameSize));
        *valueSize = uint32_t(std::max<size_t>(text.size(), *valueSize));
        return result::kBufferTooSmall;
    }
    // The texts are copied without a terminating 0, and the size words end up holding their exact
    // lengths.
    std::memcpy(name, key.data(), key.size());
    *nameSize = uint32_t(key.size());
    std::memcpy(value, text.data(), text.size());
    *valueSize = uint32_t(text.size());
    return result::kSuccess;
}

// The count is narrowed to 32 bits in the extra word; without an extra word the call fails.
uint32_t giveCount(size_t count, uint32_t* extra)
{
    if (extra == nullptr)
        return result::kUnknownFailure;
    *extra = uint32_t(count);
    return result::kSuccess;
}

struct LevelCode {
    uint32_t code;
    LogLevel level;
};
// These codes are the accepted values of the log selector's extra word; any other value makes the
// log call fail.
constexpr LevelCode kLevels[] = {
    { selector::kLogNote, LogLevel::Note }, { selector::kLogWarning, LogLevel::Warning },
    { selector::kLogError, LogLevel::Error }, { selector::kLogFailure, LogLevel::Failure },
};

}  // namespace

uint32_t Registration::kindOf(std::string_view name) const
{
    // Asked for every "<" of every page: no allocation.
    char lower[64];
    // Names longer than the buffer are treated as unregistered, giving 0. Only ASCII letters are
    // lowered, which matches keys stored through lowerCase, and the transparent comparator of
    // kinds lets find take the view directly.
    if (name.size() > sizeof lower)
        return 0;
    for (size_t i = 0; i < name.size(); ++i)
        lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
    const auto found = kinds.find(std::string_view(lower, name.size()));
    return found == kinds.end() ? 0 : found->second;
}

std::string Registration::actionNamed(const std::string& name) const
{
    // This is a linear search, and the first match is returned in the spelling the module
    // registered.
    for (const std::string& action : actions)
        if (sameName(action, name))
            return action;
    return {};
}

std::string HostState::preference(const std::string& name, bool& found) const
{
    // With a database the store answers directly and the mutex is not taken; without one the map
    // is read under the mutex.
    if (database) {
        const auto value = database->store().preference(name);
        found = value.has_value();
        return value.value_or(std::string());
    }
    std::lock_guard lock(mutex_);
    const auto entry = preferences_.find(name);
    found = entry != preferences_.end();
    return found ? entry->second : std::string();
}

std::shared_ptr<const Preferences> HostState::allPreferences() const
{
    // Without a database, every call returns a new copy of the map.
    if (!database) {
        std::lock_guard lock(mutex_);
        return std::make_shared<const Preferences>(preferences_);
    }
    // The version is read before the preferences, so the copy is never older than its version.
    const auto version = database->store().preferencesVersion();
    {
        std::lock_guard lock(mutex_);
        // The cached snapshot is reused only when the store reports a version equal to the one
        // stored with it. A store that reports no version is read in full on every call and never
        // cached.
        if (version && stored_ && *version == storedVersion_)
            return stored_;
    }
    auto fresh = std::make_shared<const Preferences>(database->store().allPreferences());
    // Two threads that both miss may both read the store; the last one to take the lock leaves its
    // copy and version in the cache.
    if (version) {
        std::lock_guard lock(mutex_);
        stored_ = fresh;
        storedVersion_ = *version;
    }
    return fresh;
}

void HostState::setPreference(const std::string& name, const std::string& value)
{
    // Changes go straight to the store and leave the cached snapshot alone; it is replaced once
    // the store's version moves.
    if (database) {
        database->store().setPreference(name, value);
        return;
    }
    std::lock_guard lock(mutex_);
    preferences_[name] = value;
}

void HostState::removePreference(const std::string& name)
{
    if (database) {
        database->store().removePreference(name);
        return;
    }
    std::lock_guard lock(mutex_);
    preferences_.erase(name);
}

// Only references are kept, so the state, request and response must outlive the Session.
Session::Session(HostState& state, Request& request, Response& response)
    : state_(state), request_(request), response_(response)
{
}

HostContext Session::context(Selector request)
{
    HostContext context {};
    // The static callbacks find this Session through hostData, which is why a Session cannot be
    // copied.
    context.hostData = this;
    context.request = request;
    context.callback = callback;
    context.databaseCallback = databaseCallback;
    return context;
}

void Session::startCall()
{
    // Only the per-call output is reset; the log and the preference snapshot last for the whole
    // request.
    written.clear();
    askedForStatusOrRedirect = false;
    reports.clear();
}

void Session::writeLog(LogLevel level, const std::string& text)
{
    // A log line stays one harmless line, whatever the text it carries.
    log.push_back(LogLine { level, escapeControlBytes(text) });
    if (onLog)
        onLog(log.back());
}

// No exception may cross into the module, so anything thrown becomes kUnknownFailure.
uint32_t JEV_STDCALL Session::callback(void* hostData, uint32_t selector, uint8_t* first, uint32_t* firstSize,
    uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    try {
        return static_cast<Session*>(hostData)->answer(selector, Call { first, firstSize, second, secondSize, extra });
    } catch (...) {
        return result::kUnknownFailure;
    }
}

uint32_t JEV_STDCALL Session::databaseCallback(void* hostData, uint32_t selector, uint32_t* handle, uint8_t* first,
    uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    try {
        DatabaseService* database = static_cast<Session*>(hostData)->state_.database.get();
        // Without a site database, every database selector fails.
        if (database == nullptr)
            return result::kUnknownFailure;
        return database->call(selector, handle, first, firstSize, second, secondSize, extra);
    } catch (...) {
        return result::kUnknownFailure;
    }
}

uint32_t Session::answerRegistration(uint32_t selector, const Call& call)
{
    Registration& r = state_.registration;
    // The action selector's first buffer is in/out rather than plain input, so it is read
    // separately below.
    const std::string text = selector == selector::kRegisterAction ? std::string() : call.firstText();
    uint8_t* first = call.first;
    uint32_t* firstSize = call.firstSize;
    uint32_t* extra = call.extra;
    switch (selector) {
    case selector::kRegisterModuleName: r.moduleName = text; return result::kSuccess;
    case selector::kRegisterModuleVersion: r.moduleVersion = text; return result::kSuccess;
    case selector::kRegisterModuleAuthor: r.moduleAuthor = text; return result::kSuccess;
    case selector::kRegisterVersionTracker: r.versionTracker = text; return result::kSuccess;
    case selector::kRegisterTag:
        // An empty name or a missing kind word fails.
        if (text.empty() || extra == nullptr)
            return result::kUnknownFailure;
        // Every registration stays in tags in order, duplicates included, while kinds keeps the
        // last kind word per lower-cased name. Registering "Counter" with kind 2 and then
        // "COUNTER" with kind 5 gives two tag entries and kinds["counter"] = 5.
        r.tags.emplace_back(text, *extra);
        r.kinds[lowerCase(text)] = *extra;
        return result::kSuccess;
    case selector::kRegisterAction: {
        // The action is registered under the name it asked for.
        const std::string name = inOutText(first, firstSize);
        r.actions.push_back(name);
        return giveInOut(name, first, firstSize);
    }
    default:
        return result::kUnknownRequest;
    }
}

namespace {

// The request lists the module reads by name, by position and by count.
struct EntryList {
    Selector byName;
    Selector byPosition;
    Selector count;
    Entries Request::*entries;
    bool occurrences;  // by-name reads take an occurrence in the extra word
};

// Cookies are read only by name and never with an occurrence.
constexpr EntryList kEntryLists[] = {
    { selector::kPathArgument, selector::kPathArgumentAt, selector::kPathArgumentCount, &Request::pathArguments, true },
    { selector::kFormArgument, selector::kFormArgumentAt, selector::kFormArgumentCount, &Request::formArguments, true },
    { selector::kPageVariable, selector::kPageVariableAt, selector::kPageVariableCount, &Request::pageVariables, false },
    { selector::kCookie, 0, 0, &Request::cookies, false },
};

}  // namespace

uint32_t Session::answerEntries(uint32_t selector, const Call& call)
{
    // Any selector that no family claims ends up here. The first row with a matching selector
    // wins; lists without occurrences ignore the extra word and ask for occurrence 0.
    for (const EntryList& list : kEntryLists) {
        const Entries& entries = request_.*list.entries;
        if (selector == list.byName)
            return giveIfFound(findEntry(entries, call.firstText(), list.occurrences ? call.occurrence() : 0),
                call.second, call.secondSize);
        if (selector == list.byPosition)
            return givePair(entries, call.extra, call.first, call.firstSize, call.second, call.secondSize);
        if (selector == list.count)
            return giveCount(entries.size(), call.extra);
    }
    return result::kUnknownRequest;
}

uint32_t Session::answerTag(uint32_t selector, const Call& call)
{
    // Outside a tag call, the count still answers 0 so a module can loop over parameters; every
    // other tag read fails.
    if (currentTag == nullptr)
        return selector == selector::kTagParameterCount ? giveCount(0, call.extra) : result::kUnknownFailure;
    switch (selector) {
    case selector::kTagName: return give(currentTag->name, call.first, call.firstSize);
    case selector::kTagBody: return give(currentTag->body, call.first, call.firstSize);
    case selector::kTagParameterCount: return giveCount(currentTag->parameters.size(), call.extra);
    case selector::kTagParameterAt:
        return givePair(currentTag->parameters, call.extra, call.first, call.firstSize, call.second, call.secondSize);
    // What remains is the by-name parameter read, which takes an occurrence in the extra word.
    default:
        return giveIfFound(findEntry(currentTag->parameters, call.firstText(), call.occurrence()), call.second,
            call.secondSize);
    }
}

uint32_t Session::answerResponse(uint32_t selector, const Call& call)
{
    const std::string first = selector == selector::kSetResponseStatus ? inOutText(call.first, call.firstSize)
                                                                       : call.firstText();
    const std::string second = call.secondText();
    // Control bytes are refused in both texts, so neither can break a status, header or redirect
    // line.
    if (hasControlByte(first) || hasControlByte(second))
        return result::kUnknownFailure;
    switch (selector) {
    case selector::kSetResponseStatus:
        // The status must be exactly three digits: "404" becomes 404, while "40" and "4o4" fail.
        // The second text becomes the reason phrase.
        if (first.size() != 3 || first.find_first_not_of("0123456789") != std::string::npos)
            return result::kUnknownFailure;
        response_.status = std::atoi(first.c_str());
        response_.reason = second;
        askedForStatusOrRedirect = true;
        return result::kSuccess;
    case selector::kSetResponseHeader:
        // The server frames every response itself: two framings would desynchronise a proxy.
        if (first.empty() || first.find(':') != std::string::npos || isFramingHeader(first))
            return result::kUnknownFailure;
        response_.headers.emplace_back(first, second);
        return result::kSuccess;
    default:  // the redirect
        response_.redirect = first;
        askedForStatusOrRedirect = true;
        return result::kSuccess;
    }
}

uint32_t Session::answerLocation(uint32_t selector, const Call& call)
{
    // Both selectors read the location from the in/out first buffer and write the resolved path
    // back into it.
    std::optional<std::filesystem::path> path;
    if (selector == selector::kMapUrlToPhysicalPath) {
        path = mapUrlPath(request_.documentRoot, inOutText(call.first, call.firstSize));
    } else {
        // Relative locations resolve against the page's folder, or against the region root when
        // the request has no page path.
        const auto folder = request_.pagePath.empty() ? request_.regionRoot : request_.pagePath.parent_path();
        path = resolveLocation(request_.regionRoot, folder, inOutText(call.first, call.firstSize));
    }
    return path ? giveInOut(path->string(), call.first, call.firstSize) : result::kUnknownFailure;
}

uint32_t Session::answerPreference(uint32_t selector, const Call& call)
{
    const std::string name = call.firstText();
    // The snapshot is taken on the first preference selector of the request, so later reads in
    // this request do not see other requests' changes.
    if (!preferences_)
        preferences_ = state_.allPreferences();  // one read for the whole request
    if (selector == selector::kSetRegionPreference || selector == selector::kRemoveRegionPreference) {
        // The shared copy stays as it is; this request goes on with a changed copy of its own.
        auto changed = std::make_shared<Preferences>(*preferences_);
        if (selector == selector::kSetRegionPreference) {
            state_.setPreference(name, call.secondText());
            (*changed)[name] = call.secondText();
        } else {
            state_.removePreference(name);
            changed->erase(name);
        }
        preferences_ = std::move(changed);
        return result::kSuccess;
    }
    const auto found = preferences_->find(name);
    return found != preferences_->end() ? give(found->second, call.second, call.secondSize) : result::kUnknownFailure;
}

uint32_t Session::answerOutput(uint32_t selector, const Call& call)
{
    switch (selector) {
    case selector::kWritePage:
        // A write without a buffer or size word succeeds with nothing written.
        if (call.first == nullptr || call.firstSize == nullptr)
            return result::kSuccess;
        // With a receiver set, the text is streamed out and never collected in `written`.
        if (onWrite)
            return onWrite(std::string_view(reinterpret_cast<const char*>(call.first), *call.firstSize))
                ? result::kSuccess
                : result::kUnknownFailure;
        written.append(reinterpret_cast<const char*>(call.first), *call.firstSize);
        return result::kSuccess;
    case selector::kWriteLog:
        // The level comes from the extra word; a missing word or an unknown code fails.
        for (const LevelCode& entry : kLevels)
            if (call.extra != nullptr && entry.code == *call.extra) {
                writeLog(entry.level, call.firstText());
                return result::kSuccess;
            }
        return result::kUnknownFailure;
    default:  // an error report
        // An error report is kept and also logged as an error, with its message and hint turned
        // into plain text joined by a space.
        reports.push_back(ErrorReport { call.firstText(), call.secondText() });
        writeLog(LogLevel::Error, plainText(reports.back().message) + " " + plainText(reports.back().hint));
        return result::kSuccess;
    }
}

uint32_t Session::answerRequestFacts(uint32_t selector, const Call& call)
{
    switch (selector) {
    // The page id comes back in the extra word, like a count.
    case selector::kPageId: return giveCount(request_.pageId, call.extra);
    case selector::kRegionPath: return give(request_.regionRoot.string(), call.first, call.firstSize);
    case selector::kVirtualHost: return give(request_.virtualHost, call.first, call.firstSize);
    case selector::kActionName:
        // This fails outside an action call, where actionName is empty.
        return actionName.empty() ? result::kUnknownFailure : give(actionName, call.first, call.firstSize);
    default: {  // a CGI variable
        // The CGI variable's name comes in the first buffer and its value goes to the second.
        const auto found = request_.cgi.find(call.firstText());
        return found == request_.cgi.end() ? result::kUnknownFailure : give(found->second, call.second, call.secondSize);
    }
    }
}

uint32_t Session::setPageVariable(const Call& call)
{
    const std::string name = call.firstText();
    // The first variable matching the name through sameName gets the new value and keeps its
    // spelling; otherwise the variable is appended.
    for (auto& [key, value] : request_.pageVariables)
        if (sameName(key, name)) {
            value = call.secondText();
            return result::kSuccess;
        }
    request_.pageVariables.emplace_back(name, call.secondText());
    return result::kSuccess;
}

uint32_t Session::answer(uint32_t selector, const Call& call)
{
    using Family = uint32_t (Session::*)(uint32_t, const Call&);
    static constexpr struct {
        Selector selector;
        Family family;
    } kFamilies[] = {
        { selector::kWritePage, &Session::answerOutput },
        { selector::kWriteLog, &Session::answerOutput },
        { selector::kReportError, &Session::answerOutput },
        { selector::kRegisterModuleName, &Session::answerRegistration },
        { selector::kRegisterModuleVersion, &Session::answerRegistration },
        { selector::kRegisterModuleAuthor, &Session::answerRegistration },
        { selector::kRegisterVersionTracker, &Session::answerRegistration },
        { selector::kRegisterTag, &Session::answerRegistration },
        { selector::kRegisterAction, &Session::answerRegistration },
        { selector::kTagName, &Session::answerTag },
        { selector::kTagParameter, &Session::answerTag },
        { selector::kTagParameterAt, &Session::answerTag },
        { selector::kTagParameterCount, &Session::answerTag },
        { selector::kTagBody, &Session::answerTag },
        { selector::kPageId, &Session::answerRequestFacts },
        { selector::kActionName, &Session::answerRequestFacts },
        { selector::kCgiVariable, &Session::answerRequestFacts },
        { selector::kRegionPath, &Session::answerRequestFacts },
        { selector::kVirtualHost, &Session::answerRequestFacts },
        { selector::kSetResponseStatus, &Session::answerResponse },
        { selector::kSetResponseHeader, &Session::answerResponse },
        { selector::kSetRedirectUrl, &Session::answerResponse },
        { selector::kMapUrlToPhysicalPath, &Session::answerLocation },
        { selector::kResolveFileLocation, &Session::answerLocation },
        { selector::kRegionPreference, &Session::answerPreference },
        { selector::kSetRegionPreference, &Session::answerPreference },
        { selector::kRemoveRegionPreference, &Session::answerPreference },
    };
    // Setting a page variable is handled before the table search.
    if (selector == selector::kSetPageVariable)
        return setPageVariable(call);
    // Selectors not in the table fall through to the request entry lists, which answer
    // kUnknownRequest for anything left over.
    for (const auto& entry : kFamilies)
        if (entry.selector == selector)
            return (this->*entry.family)(selector, call);
    return answerEntries(selector, call);
}

}  // namespace jevhost
