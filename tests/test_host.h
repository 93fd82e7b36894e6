// A scriptable in-process host for module tests: it holds the request a test describes, answers
// every host callback selector with the buffer conventions a real host follows, and records
// each call. It can be told to answer "MBtS" or to fail a given selector.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <jev/abi.h>

extern "C" uint32_t JEV_STDCALL ProcessJEVRequest(HostContext* context);

std::string fourCCText(uint32_t code);

class TestHost {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    struct Call {
        Selector selector;
        std::string first;       // input text of the first buffer (without its terminating 0)
        std::string second;      // input text of the second buffer
        uint32_t firstSize;      // size words as the module passed them
        uint32_t secondSize;
        bool hasExtra;
        uint32_t extra;
    };

    TestHost();

    // Sends one request to the module and answers its callbacks.
    uint32_t process(Selector request);
    uint32_t runTag(const std::string& name) { tagName = name; return process(selector::kRunTag); }

    // Memory: when set, "MIni" hands the module these counting allocation functions.
    bool offerAllocator = false;
    static int hostBlocksLive();
    static void refuseAllocations(bool refuse);

    // The request as the test describes it.
    std::string tagName;
    Entries parameters;        // repeated names keep their order (occurrence 0, 1, ...)
    std::string body;
    std::string actionName;
    Entries pathArguments;
    Entries formArguments;
    Entries pageVariables;
    std::map<std::string, std::string> cgi;
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> preferences;
    std::map<std::string, std::string> locations;  // "MRCP" / "MUPh" answers
    std::map<std::string, std::string> actionRenames;  // "MRfA": the name the host hands back
    std::string regionPathValue;
    std::string virtualHostValue;
    uint32_t pageIdValue = 0;

    // Behaviour.
    std::set<Selector> failing;          // answered with "MUnk"
    std::set<Selector> alwaysTooSmall;   // answered with "MBtS" every time
    std::set<std::string> failingTagRegistrations;
    uint32_t extraNeeded = 0;            // added to the size a host asks for after "MBtS"

    // The database callback: every call is recorded; answers come from these.
    struct DatabaseCall {
        Selector selector;
        bool hasFirst;
        std::string first;  // input text of the first buffer
        uint32_t extra;
    };
    std::vector<DatabaseCall> databaseCalls;
    std::map<Selector, uint32_t> databaseAnswers;  // default: success
    uint32_t databaseFieldCount = 0;
    uint32_t databaseRecordCount = 0;
    std::vector<std::string> databaseFieldNames;   // what "MFII" gives, by position
    std::string databaseText;                      // what every text read gives

    // What the module did.
    std::vector<Call> calls;
    std::string page;
    std::vector<std::pair<std::string, std::string>> errors;  // message, hint
    std::vector<std::pair<uint32_t, std::string>> logLines;
    std::vector<std::pair<std::string, uint32_t>> registeredTags;
    std::vector<std::string> registeredActions;
    std::map<Selector, std::string> registeredTexts;   // "MRMN", "MRMV", "MRMA", "MRVt"
    std::string status;
    std::string reason;
    std::string redirect;
    Entries responseHeaders;

    size_t callsOf(Selector selector) const;
    std::vector<Call> callsTo(Selector selector) const;
    void forgetCalls() { calls.clear(); page.clear(); errors.clear(); }

    HostContext context {};

private:
    static uint32_t JEV_STDCALL callback(void* hostData, uint32_t selector, uint8_t* first,
        uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra);
    static uint32_t JEV_STDCALL databaseCallback(void* hostData, uint32_t selector, uint32_t* handle,
        uint8_t* first, uint32_t* firstSize, uint8_t* second, uint32_t* secondSize, uint32_t* extra);

    uint32_t answer(const Call& call, uint8_t* first, uint32_t* firstSize, uint8_t* second,
        uint32_t* secondSize, uint32_t* extra);
    uint32_t give(Selector selector, const std::string& value, uint8_t* buffer, uint32_t* size);
    uint32_t givePair(Selector selector, const Entries& entries, uint32_t index, uint8_t* name,
        uint32_t* nameSize, uint8_t* value, uint32_t* valueSize);
};
