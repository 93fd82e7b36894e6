/*
 * Implements the test host's callbacks, which the module calls through the HostContext that each
 * TestHost fills in with a pointer to itself. Each call is first recorded with the input texts of
 * its buffers. The host then fails it if its selector is listed in failing, or hands it to answer,
 * which serves the request data the test set up. Output goes through give and givePair, which
 * write unterminated text and report the needed size with a buffer-too-small code. The allocation
 * counters and the refusal flag are file-wide, so they are shared by every TestHost.
 */
#include "test_host.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Blocks handed out minus blocks released, across all hosts. A test can compare it to zero to find
// blocks the module kept.
std::atomic<int> liveHostBlocks { 0 };
std::atomic<bool> refusing { false };

void* JEV_STDCALL hostAllocate(uint32_t count)
{
    // A refused allocation returns null without counting, so the live count stays balanced.
    if (refusing)
        return nullptr;
    ++liveHostBlocks;
    return std::malloc(count);
}

void JEV_STDCALL hostRelease(void* block)
{
    --liveHostBlocks;
    std::free(block);
}

// Compares byte by byte after ASCII lower-casing, so "Name" equals "NAME". The size check comes
// first, so std::equal never reads past b.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Input texts carry a terminating 0 counted in their size word (the page write excepted).
std::string inputText(const uint8_t* bytes, const uint32_t* size, bool counted = true)
{
    // A null pointer or a zero size gives an empty text. Otherwise a counted size drops its
    // terminating 0, for example "abc" with its 0 and size 4 gives "abc".
    if (bytes == nullptr || size == nullptr || *size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), counted ? *size - 1 : *size);
}

std::optional<std::string> lookup(const TestHost::Entries& entries, const std::string& name, uint32_t occurrence)
{
    // The countdown runs only on name matches, because && skips it otherwise. For entries a=1,
    // b=2, A=3, occurrence 1 of "a" gives "3".
    for (const auto& [key, value] : entries)
        if (sameName(key, name) && occurrence-- == 0)
            return value;
    return std::nullopt;
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& entries, const std::string& name)
{
    // Map lookups are exact, so unlike the Entries lookup, case matters here.
    const auto found = entries.find(name);
    if (found == entries.end())
        return std::nullopt;
    return found->second;
}

// Selectors whose first or second buffer is an output the module has not filled.
const std::set<Selector> kFirstIsOutput = { selector::kTagName, selector::kTagBody, selector::kActionName,
    selector::kRegionPath, selector::kVirtualHost, selector::kTagParameterAt, selector::kPathArgumentAt,
    selector::kFormArgumentAt, selector::kPageVariableAt };
const std::set<Selector> kSecondIsOutput = { selector::kTagParameter, selector::kPathArgument,
    selector::kFormArgument, selector::kCgiVariable, selector::kPageVariable, selector::kCookie,
    selector::kRegionPreference, selector::kTagParameterAt, selector::kPathArgumentAt,
    selector::kFormArgumentAt, selector::kPageVariableAt };

// Selectors whose first buffer carries a text in and the answer out; its size word is the capacity.
const std::set<Selector> kFirstIsInOut = { selector::kRegisterAction, selector::kMapUrlToPhysicalPath,
    selector::kResolveFileLocation };

void setEntry(TestHost::Entries& entries, const std::string& name, const std::string& value)
{
    // The first case-insensitive match is overwritten in place, so the variable keeps its position
    // and the spelling of its first name. A new name is appended.
    for (auto& entry : entries)
        if (sameName(entry.first, name)) {
            entry.second = value;
            return;
        }
    entries.emplace_back(name, value);
}

}  // namespace

std::string fourCCText(uint32_t code)
{
    std::string text;
    // Emits the highest byte first, so 0x41424344 gives "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char((code >> shift) & 0xFF);
    return text;
}

TestHost::TestHost()
{
    // Callbacks get the host back from hostData. A copied or moved TestHost keeps a context that
    // points at the original.
    context.hostData = this;
    context.callback = callback;
    context.databaseCallback = databaseCallback;
}

int TestHost::hostBlocksLive() { return liveHostBlocks.load(); }

void TestHost::refuseAllocations(bool refuse) { refusing = refuse; }

uint32_t TestHost::process(Selector request)
{
    context.request = request;
    // The allocator is offered or withdrawn on every request, so changing offerAllocator between
    // requests takes effect on the next one.
    context.allocate = offerAllocator ? hostAllocate : nullptr;
    context.release = offerAllocator ? hostRelease : nullptr;
    return ProcessJEVRequest(&context);
}

size_t TestHost::callsOf(Selector selector) const
{
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.selector == selector; }));
}

std::vector<TestHost::Call> TestHost::callsTo(Selector selector) const
{
    std::vector<Call> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const Call& c) { return c.selector == selector; });
    return found;
}

uint32_t JEV_STDCALL TestHost::callback(void* hostData, uint32_t selector, uint8_t* first,
    uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    auto& host = *static_cast<TestHost*>(hostData);
    // Sizes are recorded as the module passed them, before answer rewrites them. Missing size
    // pointers record 0.
    Call call { selector, {}, {}, firstSize ? *firstSize : 0, secondSize ? *secondSize : 0, extra != nullptr,
        extra ? *extra : 0 };
    // The response status is read up to its terminating 0, like the in/out selectors.
    if (kFirstIsInOut.count(selector) || selector == selector::kSetResponseStatus)
        call.first = std::string(reinterpret_cast<const char*>(first), strnlen(reinterpret_cast<const char*>(first), *firstSize));
    else if (!kFirstIsOutput.count(selector))
        call.first = inputText(first, firstSize, selector != selector::kWritePage);
    if (!kSecondIsOutput.count(selector))
        call.second = inputText(second, secondSize);
    // The call is recorded before the failure check, so failed calls still appear in calls.
    host.calls.push_back(call);
    if (host.failing.count(selector))
        return result::kUnknownFailure;
    return host.answer(call, first, firstSize, second, secondSize, extra);
}

uint32_t JEV_STDCALL TestHost::databaseCallback(void* hostData, uint32_t selector, uint32_t* handle, uint8_t* first,
    uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    auto& host = *static_cast<TestHost*>(hostData);
    // The field-info buffer is an output, so it is not read as text.
    const bool textInput = first != nullptr && selector != selector::kFieldInfo;
    host.databaseCalls.push_back(DatabaseCall { selector, first != nullptr,
        textInput ? inputText(first, firstSize) : std::string(), extra ? *extra : 0 });
    const auto scripted = host.databaseAnswers.find(selector);
    // Only a scripted non-success code cuts the call short. A scripted success falls through to
    // the default answers below.
    if (scripted != host.databaseAnswers.end() && scripted->second != result::kSuccess)
        return scripted->second;
    switch (selector) {
    case selector::kDatabaseOpen:
        *handle = 7;
        return result::kSuccess;
    case selector::kFieldCount:
        *extra = host.databaseFieldCount;
        return result::kSuccess;
    case selector::kFieldInfo:
        // An index past the known names leaves the buffer untouched and still reports success.
        if (*extra < host.databaseFieldNames.size())
            return host.give(selector, host.databaseFieldNames[*extra], first, firstSize);
        return result::kSuccess;
    case selector::kRecordCount:
        *extra = host.databaseRecordCount;
        return result::kSuccess;
    case selector::kFieldGetValue:
        // Text is given only when the top four bits of extra equal 2. Otherwise the value buffer
        // is left alone.
        if ((*extra >> 28) == 0x2) {
            // When the buffer is too small, the size word carries the full text length, so the
            // module can retry with that size.
            if (host.databaseText.size() > *secondSize) {
                *secondSize = uint32_t(host.databaseText.size());
                return result::kBufferTooSmall;
            }
            std::memcpy(second, host.databaseText.data(), host.databaseText.size());
            *secondSize = uint32_t(host.databaseText.size());
        }
        return result::kSuccess;
    default:
        return result::kSuccess;
    }
}

// Writes a value into an output buffer, or asks for a larger one.
uint32_t TestHost::give(Selector selector, const std::string& value, uint8_t* buffer, uint32_t* size)
{
    // The size asked for is the value's length plus extraNeeded. With extraNeeded 4, a 10-byte
    // value asks for 14, which tests whether the module honours the asked size. Written values
    // carry no terminating 0.
    if (alwaysTooSmall.count(selector) || value.size() > *size) {
        *size = uint32_t(value.size()) + extraNeeded;
        return result::kBufferTooSmall;
    }
    std::memcpy(buffer, value.data(), value.size());
    *size = uint32_t(value.size());
    return result::kSuccess;
}

uint32_t TestHost::givePair(Selector selector, const Entries& entries, uint32_t index, uint8_t* name,
    uint32_t* nameSize, uint8_t* value, uint32_t* valueSize)
{
    // An index at or past the end is a failure, not a size request.
    if (index >= entries.size())
        return result::kUnknownFailure;
    const auto& [key, text] = entries[index];
    // Both sizes grow to at least the given capacity, and only the value size gets extraNeeded.
    // Name "id" in 8 bytes and value "12345" in 3 gives 8 and 5 plus extraNeeded.
    if (alwaysTooSmall.count(selector) || key.size() > *nameSize || text.size() > *valueSize) {
        *nameSize = uint32_t(std::max<size_t>(key.size(), *nameSize));
        *valueSize = uint32_t(std::max<size_t>(text.size(), *valueSize)) + extraNeeded;
        return result::kBufferTooSmall;
    }
    std::memcpy(name, key.data(), key.size());
    *nameSize = uint32_t(key.size());
    std::memcpy(value, text.data(), text.size());
    *valueSize = uint32_t(text.size());
    return result::kSuccess;
}

uint32_t TestHost::answer(const Call& call, uint8_t* first, uint32_t* firstSize, uint8_t* second,
    uint32_t* secondSize, uint32_t* extra)
{
    using namespace selector;
    const Selector selector = call.selector;
    const std::string& a = call.first;
    const std::string& b = call.second;
    // Found values go into the second buffer, and an unknown name answers with failure.
    auto giveFound = [&](const std::optional<std::string>& value) {
        return value ? give(selector, *value, second, secondSize) : result::kUnknownFailure;
    };
    // Counts are returned through extra, not through a buffer.
    auto countOf = [&](size_t n) {
        *extra = uint32_t(n);
        return result::kSuccess;
    };

    switch (selector) {
    case kWritePage:
        page += a;
        return result::kSuccess;
    case kWriteLog:
        logLines.emplace_back(*extra, a);
        return result::kSuccess;
    case kReportError:
        errors.emplace_back(a, b);
        return result::kSuccess;
    case kRegisterModuleName:
    case kRegisterModuleVersion:
    case kRegisterModuleAuthor:
    case kRegisterVersionTracker:
        registeredTexts[selector] = a;
        return result::kSuccess;
    case kRegisterTag:
        if (failingTagRegistrations.count(a))
            return result::kUnknownFailure;
        registeredTags.emplace_back(a, *extra);
        return result::kSuccess;
    case kRegisterAction: {
        // The module gets back the renamed action when one is scripted, and the name the host
        // answers with is what gets recorded.
        const std::string name = actionRenames.count(a) ? actionRenames[a] : a;
        registeredActions.push_back(name);
        // Room is needed for the terminating 0. Name "go" in a 2-byte buffer asks for 3. On
        // success, the size word excludes the 0.
        if (name.size() + 1 > *firstSize) {
            *firstSize = uint32_t(name.size() + 1);
            return result::kBufferTooSmall;
        }
        std::memcpy(first, name.c_str(), name.size() + 1);
        *firstSize = uint32_t(name.size());
        return result::kSuccess;
    }
    case kPageId:
        *extra = pageIdValue;
        return result::kSuccess;
    case kTagName:
        return give(selector, tagName, first, firstSize);
    case kTagParameter:
        return giveFound(lookup(parameters, a, *extra));
    case kTagParameterAt:
        return givePair(selector, parameters, *extra, first, firstSize, second, secondSize);
    case kTagParameterCount:
        return countOf(parameters.size());
    case kTagBody:
        return give(selector, body, first, firstSize);
    case kActionName:
        return give(selector, actionName, first, firstSize);
    case kPathArgument:
        return giveFound(lookup(pathArguments, a, *extra));
    case kPathArgumentAt:
        return givePair(selector, pathArguments, *extra, first, firstSize, second, secondSize);
    case kPathArgumentCount:
        return countOf(pathArguments.size());
    case kFormArgument:
        return giveFound(lookup(formArguments, a, *extra));
    case kFormArgumentAt:
        return givePair(selector, formArguments, *extra, first, firstSize, second, secondSize);
    case kFormArgumentCount:
        return countOf(formArguments.size());
    case kCgiVariable:
        return giveFound(lookup(cgi, a));
    case kSetPageVariable:
        setEntry(pageVariables, a, b);
        return result::kSuccess;
    case kPageVariable:
        // Page variables are always looked up at occurrence 0, since setEntry keeps one entry per
        // name.
        return giveFound(lookup(pageVariables, a, 0));
    case kPageVariableAt:
        return givePair(selector, pageVariables, *extra, first, firstSize, second, secondSize);
    case kPageVariableCount:
        return countOf(pageVariables.size());
    case kCookie:
        return giveFound(lookup(cookies, a));
    case kSetResponseStatus:
        status = a;
        reason = b;
        return result::kSuccess;
    case kSetResponseHeader:
        responseHeaders.emplace_back(a, b);
        return result::kSuccess;
    case kSetRedirectUrl:
        redirect = a;
        return result::kSuccess;
    case kRegionPath:
        return give(selector, regionPathValue, first, firstSize);
    case kVirtualHost:
        return give(selector, virtualHostValue, first, firstSize);
    case kMapUrlToPhysicalPath:
    case kResolveFileLocation: {
        const auto found = lookup(locations, a);
        if (!found)
            return result::kUnknownFailure;
        // Same sizing as action registration: the 0 must fit, and the size reported on success
        // excludes it.
        if (found->size() + 1 > *firstSize) {
            *firstSize = uint32_t(found->size() + 1);
            return result::kBufferTooSmall;
        }
        std::memcpy(first, found->c_str(), found->size() + 1);
        *firstSize = uint32_t(found->size());
        return result::kSuccess;
    }
    case kRegionPreference:
        return giveFound(lookup(preferences, a));
    case kSetRegionPreference:
        preferences[a] = b;
        return result::kSuccess;
    case kRemoveRegionPreference:
        preferences.erase(a);
        return result::kSuccess;
    default:
        // Any selector not handled here, including database ones sent to this callback, answers as
        // an unknown request.
        return result::kUnknownRequest;
    }
}
