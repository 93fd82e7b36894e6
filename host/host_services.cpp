#include "host_services.h"

#include <cstring>

#include "http_text.h"
#include "page_processor.h"
#include "site_paths.h"

namespace jevhost {

namespace {

// Input text arrives with its terminating 0 counted in the size word.
std::string inputText(const uint8_t* bytes, const uint32_t* size)
{
    if (bytes == nullptr || size == nullptr || *size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), *size - 1);
}

// An in/out buffer holds C text; its size word is the buffer's capacity.
std::string inOutText(const uint8_t* bytes, const uint32_t* size)
{
    if (bytes == nullptr || size == nullptr)
        return {};
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, *size));
}

// Writes a value into an output buffer, or asks for one of the size the value needs.
uint32_t give(const std::string& value, uint8_t* buffer, uint32_t* size)
{
    if (size == nullptr)
        return result::kUnknownFailure;
    if (value.size() > *size || buffer == nullptr) {
        *size = uint32_t(value.size());
        return value.empty() ? result::kSuccess : result::kBufferTooSmall;
    }
    std::memcpy(buffer, value.data(), value.size());
    *size = uint32_t(value.size());
    return result::kSuccess;
}

// Answers an in/out operation: the text and its terminating 0 replace the caller's text.
uint32_t giveInOut(const std::string& value, uint8_t* buffer, uint32_t* size)
{
    if (value.size() + 1 > *size) {
        *size = uint32_t(value.size() + 1);
        return result::kBufferTooSmall;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *size = uint32_t(value.size());
    return result::kSuccess;
}

uint32_t giveIfFound(const std::string* value, uint8_t* buffer, uint32_t* size)
{
    return value ? give(*value, buffer, size) : result::kUnknownFailure;
}

// Two output buffers (name and value) for the by-position operations.
uint32_t givePair(const Entries& entries, const uint32_t* index, uint8_t* name, uint32_t* nameSize, uint8_t* value,
    uint32_t* valueSize)
{
    if (index == nullptr || nameSize == nullptr || valueSize == nullptr || *index >= entries.size())
        return result::kUnknownFailure;
    const auto& [key, text] = entries[*index];
    if (key.size() > *nameSize || text.size() > *valueSize) {
        *nameSize = uint32_t(std::max<size_t>(key.size(), *nameSize));
        *valueSize = uint32_t(std::max<size_t>(text.size(), *valueSize));
        return result::kBufferTooSmall;
    }
    std::memcpy(name, key.data(), key.size());
    *nameSize = uint32_t(key.size());
    std::memcpy(value, text.data(), text.size());
    *valueSize = uint32_t(text.size());
    return result::kSuccess;
}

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
constexpr LevelCode kLevels[] = {
    { selector::kLogNote, LogLevel::Note }, { selector::kLogWarning, LogLevel::Warning },
    { selector::kLogError, LogLevel::Error }, { selector::kLogFailure, LogLevel::Failure },
};

}  // namespace

uint32_t Registration::kindOf(const std::string& name) const
{
    const auto found = kinds.find(lowerCase(name));
    return found == kinds.end() ? 0 : found->second;
}

std::string Registration::actionNamed(const std::string& name) const
{
    for (const std::string& action : actions)
        if (sameName(action, name))
            return action;
    return {};
}

std::string HostState::preference(const std::string& name, bool& found) const
{
    if (database) {
        const auto value = database->preference(name);
        found = value.has_value();
        return value.value_or(std::string());
    }
    std::lock_guard lock(mutex_);
    const auto entry = preferences_.find(name);
    found = entry != preferences_.end();
    return found ? entry->second : std::string();
}

void HostState::setPreference(const std::string& name, const std::string& value)
{
    if (database)
        return database->setPreference(name, value);
    std::lock_guard lock(mutex_);
    preferences_[name] = value;
}

void HostState::removePreference(const std::string& name)
{
    if (database)
        return database->removePreference(name);
    std::lock_guard lock(mutex_);
    preferences_.erase(name);
}

Session::Session(HostState& state, Request& request, Response& response)
    : state_(state), request_(request), response_(response)
{
}

HostContext Session::context(Selector request)
{
    HostContext context {};
    context.hostData = this;
    context.request = request;
    context.callback = callback;
    context.databaseCallback = databaseCallback;
    return context;
}

void Session::startCall()
{
    written.clear();
    askedForStatusOrRedirect = false;
    reports.clear();
}

void Session::writeLog(LogLevel level, const std::string& text)
{
    // A log line stays one line, whatever the text it carries.
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    log.push_back(LogLine { level, line });
    if (onLog)
        onLog(log.back());
}

uint32_t JEV_STDCALL Session::callback(void* hostData, uint32_t selector, uint8_t* first, uint32_t* firstSize,
    uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    try {
        return static_cast<Session*>(hostData)->answer(selector, first, firstSize, second, secondSize, extra);
    } catch (...) {
        return result::kUnknownFailure;
    }
}

uint32_t JEV_STDCALL Session::databaseCallback(void* hostData, uint32_t selector, uint32_t* handle, uint8_t* first,
    uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    try {
        DatabaseService* database = static_cast<Session*>(hostData)->state_.database.get();
        if (database == nullptr)
            return result::kUnknownFailure;
        return database->call(selector, handle, first, firstSize, second, secondSize, extra);
    } catch (...) {
        return result::kUnknownFailure;
    }
}

uint32_t Session::answerRegistration(uint32_t selector, const std::string& text, uint8_t* first,
    uint32_t* firstSize, uint32_t* extra)
{
    Registration& r = state_.registration;
    switch (selector) {
    case selector::kRegisterModuleName: r.moduleName = text; return result::kSuccess;
    case selector::kRegisterModuleVersion: r.moduleVersion = text; return result::kSuccess;
    case selector::kRegisterModuleAuthor: r.moduleAuthor = text; return result::kSuccess;
    case selector::kRegisterVersionTracker: r.versionTracker = text; return result::kSuccess;
    case selector::kRegisterTag:
        if (text.empty() || extra == nullptr)
            return result::kUnknownFailure;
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

uint32_t Session::answer(uint32_t selector, uint8_t* first, uint32_t* firstSize, uint8_t* second,
    uint32_t* secondSize, uint32_t* extra)
{
    using namespace selector;
    const uint32_t occurrence = extra ? *extra : 0;
    switch (selector) {
    case kWritePage:
        if (first != nullptr && firstSize != nullptr)
            written.append(reinterpret_cast<const char*>(first), *firstSize);
        return result::kSuccess;
    case kWriteLog:
        for (const LevelCode& entry : kLevels)
            if (extra != nullptr && entry.code == *extra) {
                writeLog(entry.level, inputText(first, firstSize));
                return result::kSuccess;
            }
        return result::kUnknownFailure;
    case kReportError:
        reports.push_back(ErrorReport { inputText(first, firstSize), inputText(second, secondSize) });
        writeLog(LogLevel::Error, plainText(reports.back().message) + " " + plainText(reports.back().hint));
        return result::kSuccess;
    case kRegisterModuleName:
    case kRegisterModuleVersion:
    case kRegisterModuleAuthor:
    case kRegisterVersionTracker:
    case kRegisterTag:
        return answerRegistration(selector, inputText(first, firstSize), first, firstSize, extra);
    case kRegisterAction:
        return answerRegistration(selector, {}, first, firstSize, extra);
    case kPageId:
        return giveCount(request_.pageId, extra);
    case kTagName:
        return currentTag ? give(currentTag->name, first, firstSize) : result::kUnknownFailure;
    case kTagParameter:
        return currentTag ? giveIfFound(findEntry(currentTag->parameters, inputText(first, firstSize), occurrence),
                                second, secondSize)
                          : result::kUnknownFailure;
    case kTagParameterAt:
        return currentTag ? givePair(currentTag->parameters, extra, first, firstSize, second, secondSize)
                          : result::kUnknownFailure;
    case kTagParameterCount:
        return giveCount(currentTag ? currentTag->parameters.size() : 0, extra);
    case kTagBody:
        return currentTag ? give(currentTag->body, first, firstSize) : result::kUnknownFailure;
    case kActionName:
        return actionName.empty() ? result::kUnknownFailure : give(actionName, first, firstSize);
    case kPathArgument:
        return giveIfFound(findEntry(request_.pathArguments, inputText(first, firstSize), occurrence), second, secondSize);
    case kPathArgumentAt:
        return givePair(request_.pathArguments, extra, first, firstSize, second, secondSize);
    case kPathArgumentCount:
        return giveCount(request_.pathArguments.size(), extra);
    case kFormArgument:
        return giveIfFound(findEntry(request_.formArguments, inputText(first, firstSize), occurrence), second, secondSize);
    case kFormArgumentAt:
        return givePair(request_.formArguments, extra, first, firstSize, second, secondSize);
    case kFormArgumentCount:
        return giveCount(request_.formArguments.size(), extra);
    case kCgiVariable: {
        const auto found = request_.cgi.find(inputText(first, firstSize));
        return found == request_.cgi.end() ? result::kUnknownFailure : give(found->second, second, secondSize);
    }
    case kSetPageVariable: {
        const std::string name = inputText(first, firstSize);
        for (auto& [key, value] : request_.pageVariables)
            if (sameName(key, name)) {
                value = inputText(second, secondSize);
                return result::kSuccess;
            }
        request_.pageVariables.emplace_back(name, inputText(second, secondSize));
        return result::kSuccess;
    }
    case kPageVariable:
        return giveIfFound(findEntry(request_.pageVariables, inputText(first, firstSize)), second, secondSize);
    case kPageVariableAt:
        return givePair(request_.pageVariables, extra, first, firstSize, second, secondSize);
    case kPageVariableCount:
        return giveCount(request_.pageVariables.size(), extra);
    case kCookie:
        return giveIfFound(findEntry(request_.cookies, inputText(first, firstSize)), second, secondSize);
    case kSetResponseStatus: {
        const std::string code = inOutText(first, firstSize);
        const std::string reason = inputText(second, secondSize);
        if (code.size() != 3 || hasLineBreak(reason))
            return result::kUnknownFailure;
        response_.status = std::stoi(code);
        response_.reason = reason;
        askedForStatusOrRedirect = true;
        return result::kSuccess;
    }
    case kSetResponseHeader: {
        const std::string name = inputText(first, firstSize);
        const std::string value = inputText(second, secondSize);
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos)
            return result::kUnknownFailure;
        response_.headers.emplace_back(name, value);
        return result::kSuccess;
    }
    case kSetRedirectUrl: {
        const std::string url = inputText(first, firstSize);
        if (hasLineBreak(url))
            return result::kUnknownFailure;
        response_.redirect = url;
        askedForStatusOrRedirect = true;
        return result::kSuccess;
    }
    case kRegionPath:
        return give(request_.regionRoot.string(), first, firstSize);
    case kVirtualHost:
        return give(request_.virtualHost, first, firstSize);
    case kMapUrlToPhysicalPath: {
        const auto path = mapUrlPath(request_.documentRoot, inOutText(first, firstSize));
        return path ? giveInOut(path->string(), first, firstSize) : result::kUnknownFailure;
    }
    case kResolveFileLocation: {
        const auto folder = request_.pagePath.empty() ? request_.regionRoot : request_.pagePath.parent_path();
        const auto path = resolveLocation(request_.regionRoot, folder, inOutText(first, firstSize));
        return path ? giveInOut(path->string(), first, firstSize) : result::kUnknownFailure;
    }
    case kRegionPreference: {
        bool found = false;
        const std::string value = state_.preference(inputText(first, firstSize), found);
        return found ? give(value, second, secondSize) : result::kUnknownFailure;
    }
    case kSetRegionPreference:
        state_.setPreference(inputText(first, firstSize), inputText(second, secondSize));
        return result::kSuccess;
    case kRemoveRegionPreference:
        state_.removePreference(inputText(first, firstSize));
        return result::kSuccess;
    default:
        return result::kUnknownRequest;
    }
}

}  // namespace jevhost
