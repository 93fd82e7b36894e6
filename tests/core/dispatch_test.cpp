/*
 * Checks how a tag name from the host reaches a handler and what the module's entry point does for
 * each request selector. The first group runs a small private tag table through runTagFrom, with
 * handlers that log their calls into the shared handled vector. The second group drives
 * ProcessJEVRequest through TestHost::process: registration at initialisation, unknown requests,
 * allocation refusal, the ephemeral key warnings, and a smoke run of every registered tag and
 * action. TestHost stands in for the host, and its recorded calls, page text and logs are what
 * each test inspects.
 */
#include "core/dispatch.h"

#include <gtest/gtest.h>

#include <map>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/tag_table.h"
#include "test_host.h"

namespace {

// Records which test handler ran, in order; SetUp empties it before each fixture test so counts
// never carry over.
std::vector<std::string> handled;

// A plain handler that succeeds after writing a fixed text, so a test can tell from the page that
// dispatch reached it.
ResultCode writesHello(HostContext&, JEVString& output)
{
    handled.push_back("hello");
    output.append("Hello");
    return result::kSuccess;
}

// Writes output and then fails, so a test can see that dispatch keeps both the partial text and
// the handler's own code.
ResultCode failsAfterWriting(HostContext&, JEVString& output)
{
    handled.push_back("failing");
    output.append("partial");
    return result::kMissingParameter;
}

// Echoes the tag name carried in the invocation, which shows the spelling the host used rather
// than the registered one.
ResultCode namesItsInvocation(HostContext&, JEVString& output, const TagInvocation& invocation)
{
    output.append(invocation.tag.name());
    return result::kSuccess;
}

// Two plain entries and one body entry; runTagWithInvocation is used only for the handler that
// takes the extra TagInvocation argument.
const TagEntry kTestTags[] = {
    { "jevHello"_id, kPlainTag, runTag<writesHello> },
    { "jevFailing"_id, kPlainTag, runTag<failsAfterWriting> },
    { "jevWho"_id, kBodyTag, runTagWithInvocation<namesItsInvocation> },
};

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { handled.clear(); }
    // Sets the name the fake host will report, then dispatches against the private table instead
    // of the module's full one.
    ResultCode run(const std::string& name)
    {
        fake.tagName = name;
        return runTagFrom(fake.context, kTestTags);
    }
    TestHost fake;
};

// Registration order as the module performs it; the list is not sorted, for example jevInlineToken
// comes before jevInlineDoNotProcess, so index i must match exactly.
const char* const kExpectedTags[] = { "jevAuthenticate", "jevButton", "jevCloak", "jevCounter", "jevDate",
    "jevDynamicList", "jevDynamicPopup", "jevEncryptURL", "jevFieldContent", "jevGet", "jevGetCookie",
    "jevGuestbook", "jevInfoDumper", "jevInlineToken", "jevInlineDoNotProcess", "jevJulianDay", "jevLink",
    "jevList", "jevPathArgument", "jevPGP", "jevPostArgument", "jevRandomNumber", "jevRedirect", "jevRequest",
    "jevRollover", "jevRotate", "jevSet", "jevSetCookie", "jevSetResponseHeader", "jevTime", "jevToken",
    "jevValidateData" };
// Tags in this set must register with kind 0x10 and all others with 0x20, as checked in the
// initialisation test.
const std::set<std::string> kBodyTags = { "jevCloak", "jevGuestbook", "jevPGP", "jevSet", "jevSetCookie",
    "jevSetResponseHeader", "jevToken" };

}  // namespace

TEST_F(Dispatch, TagNamesMatchWithoutRegardToCase)
{
    EXPECT_EQ(run("JEVHELLO"), result::kSuccess);
    EXPECT_EQ(handled, std::vector<std::string> { "hello" });
    EXPECT_EQ(fake.page, "Hello");
    fake.page.clear();
    EXPECT_EQ(run("jevwho"), result::kSuccess);
    // Registered as jevWho but reported as jevwho: matching ignores case while the invocation
    // keeps the host's text.
    EXPECT_EQ(fake.page, "jevwho") << "the invocation carries the name as the host reported it";
}

TEST_F(Dispatch, OnlyAnExactNoPreferenceDisablesATag)
{
    fake.preferences = { { "jevHello", "no" } };
    // A tag turned off by its preference still answers success; it just runs no handler and writes
    // nothing.
    EXPECT_EQ(run("jevHello"), result::kSuccess);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(fake.callsOf(selector::kWritePage), 0u);

    // A different case of the word does not turn the tag off, so the handler runs and writes its
    // text.
    fake.preferences = { { "jevHello", "No" } };
    run("jevHello");
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(fake.page, "Hello");
}

TEST_F(Dispatch, ThePreferenceIsNamedAsTheTagIsRegisteredWhateverTheCaseOfThePage)
{
    fake.preferences = { { "jevHello", "no" } };
    for (const char* written : { "JEVHELLO", "jevhello", "JevHello" }) {
        SCOPED_TRACE(written);
        fake.forgetCalls();
        EXPECT_EQ(run(written), result::kSuccess);
        // The preference is looked up under the registered spelling, so one stored value covers
        // every case the page may use.
        EXPECT_EQ(fake.callsTo(selector::kRegionPreference).at(0).first, "jevHello");
        EXPECT_TRUE(handled.empty());
        EXPECT_EQ(fake.page, "");
    }
}

TEST_F(Dispatch, UnknownTagsAnswerSuccessAndWriteNothing)
{
    EXPECT_EQ(run("jevNoSuchTag"), result::kSuccess);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(fake.callsOf(selector::kWritePage), 0u);
}

TEST_F(Dispatch, FailingHandlersKeepTheirOutputAndCode)
{
    EXPECT_EQ(run("jevFailing"), result::kMissingParameter);
    EXPECT_EQ(fake.page, "partial");
    fake.failing = { selector::kWritePage };
    // The page write fails here, yet the handler's kSuccess is still returned, because a write
    // failure does not alter the answer.
    EXPECT_EQ(run("jevHello"), result::kSuccess) << "a failed page write does not change the answer";
}

TEST(ModuleEntry, InitialisationRegistersEverythingInOrder)
{
    TestHost fake;
    // Initialisation must register the module texts, all 32 tags and both actions, and it must
    // leave the page empty.
    ASSERT_EQ(fake.process(selector::kInitialise), result::kSuccess);
    EXPECT_EQ(fake.registeredTexts[selector::kRegisterModuleName], "Ostrel Module");
    // JEV_VERSION is compared as the registered version text.
    EXPECT_EQ(fake.registeredTexts[selector::kRegisterModuleVersion], JEV_VERSION) << "the project's version";
    EXPECT_EQ(fake.registeredTexts[selector::kRegisterModuleAuthor], "Quorvane Software, Inc.");
    // Only the presence of the version tracker entry is checked, not its text.
    EXPECT_EQ(fake.registeredTexts.count(selector::kRegisterVersionTracker), 1u);
    ASSERT_EQ(fake.registeredTags.size(), std::size(kExpectedTags));
    for (size_t i = 0; i < std::size(kExpectedTags); ++i) {
        SCOPED_TRACE(kExpectedTags[i]);
        EXPECT_EQ(fake.registeredTags[i].first, kExpectedTags[i]);
        // Each tag's kind is checked with the body-tag set: 0x10 if the tag is in it, 0x20
        // otherwise.
        EXPECT_EQ(fake.registeredTags[i].second, kBodyTags.count(kExpectedTags[i]) ? 0x10u : 0x20u);
    }
    EXPECT_EQ(fake.registeredActions, (std::vector<std::string> { "logEntry", "fileServer" }));
    EXPECT_TRUE(fake.page.empty());
}

TEST(ModuleEntry, OneFailedTagRegistrationStillRegistersTheRest)
{
    TestHost fake;
    fake.failingTagRegistrations = { "jevCounter" };
    // One refused tag makes the whole initialisation report kUnknownFailure, but registration goes
    // on: 31 tags, both actions and all four texts are still recorded.
    EXPECT_EQ(fake.process(selector::kInitialise), result::kUnknownFailure);
    EXPECT_EQ(fake.registeredTags.size(), 31u);
    EXPECT_EQ(fake.registeredActions.size(), 2u);
    EXPECT_EQ(fake.registeredTexts.size(), 4u);
}

TEST(ModuleEntry, RequestsOutsideTheSixAnswerUnknownRequest)
{
    TestHost fake;
    // Terminate needs no earlier initialisation.
    EXPECT_EQ(fake.process(selector::kTerminate), result::kSuccess) << "even before initialisation";
    EXPECT_EQ(fake.process(fourCC("MXyz")), result::kUnknownRequest);
    EXPECT_EQ(fake.process(0), result::kUnknownRequest);
    // Unrecognised selectors, including zero, are answered without any callback to the host.
    EXPECT_TRUE(fake.calls.empty());
    // A null context is caught at the entry point and becomes kUnknownFailure.
    EXPECT_EQ(ProcessJEVRequest(nullptr), result::kUnknownFailure);
}

TEST(ModuleEntry, EveryRegisteredTagDoesItsWork)
{
    // Parameters that give each tag something to do; its work shows as page text, a response
    // header, status or redirect, a database call or a log line.
    const std::map<std::string, TestHost::Entries> work = {
        { "jevAuthenticate", { { "username", "u" }, { "password", "p" } } },
        { "jevButton", {} },
        { "jevCloak", { { "allowedIP", "127.0.0.1" } } },
        { "jevCounter", { { "name", "c" } } },
        { "jevDate", {} },
        { "jevDynamicList", { { "source", "string" }, { "string", "a,b" } } },
        { "jevDynamicPopup", { { "source", "string" }, { "string", "a" }, { "stringDelimiter", "," }, { "name", "p" } } },
        { "jevEncryptURL", { { "url", "/a.pdf" } } },
        { "jevFieldContent", { { "name", "f" } } },
        { "jevGet", { { "name", "v" }, { "defaultValue", "d" } } },
        { "jevGetCookie", { { "name", "k" }, { "defaultValue", "d" } } },
        { "jevGuestbook", { { "fileLocation", "book.html" } } },
        { "jevInfoDumper", {} },
        { "jevInlineToken", { { "url", "page.jev" } } },
        { "jevInlineDoNotProcess", { { "data", "x" } } },
        { "jevJulianDay", {} },
        { "jevLink", {} },
        { "jevList", {} },
        { "jevPathArgument", { { "name", "p" } } },
        { "jevPGP", { { "passPhrase", "secret" } } },
        { "jevPostArgument", { { "name", "f" } } },
        { "jevRandomNumber", {} },
        { "jevRedirect", { { "url", "/next.html" } } },
        { "jevRequest", { { "data", "method" } } },
        { "jevRollover", { { "mode", "head" }, { "rollovernames", "a" }, { "rolloverimages", "a.gif" } } },
        { "jevRotate", { { "item", "only" } } },
        { "jevSet", { { "name", "v" }, { "scope", "site" } } },
        { "jevSetCookie", { { "name", "k" } } },
        { "jevSetResponseHeader", { { "name", "X-Test" } } },
        { "jevTime", {} },
        { "jevToken", {} },
        { "jevValidateData", { { "data", "5" }, { "type", "integer" } } },
    };
    // The tag list comes from a real initialisation, so a tag added to the module fails the
    // ASSERT_NE below until it gets an entry in the work map.
    TestHost registrar;
    ASSERT_EQ(registrar.process(selector::kInitialise), result::kSuccess);
    ASSERT_EQ(registrar.registeredTags.size(), 32u);
    for (const auto& [tag, kind] : registrar.registeredTags) {
        SCOPED_TRACE(tag);
        const auto parameters = work.find(tag);
        ASSERT_NE(parameters, work.end()) << "a registered tag without a case here";
        // A fresh host for each tag, so no effect from one tag can count as work done by another.
        TestHost host;
        host.parameters = parameters->second;
        host.body = "<a href=\"next.jev\">body</a>";
        host.pathArguments = { { "p", "1" } };
        host.formArguments = { { "f", "2" } };
        host.cgi = { { "REMOTE_ADDR", "127.0.0.1" }, { "REQUEST_METHOD", "GET" } };
        // The location maps to a path that does not exist; an error report still counts as work in
        // the check below.
        host.locations = { { "book.html", "/nonexistent/book.html" } };
        host.runTag(tag);
        // Any observable effect passes: page text, headers, status, redirect, database calls,
        // errors or log lines.
        const bool worked = !host.page.empty() || !host.responseHeaders.empty() || !host.status.empty()
            || !host.redirect.empty() || !host.databaseCalls.empty() || !host.errors.empty() || !host.logLines.empty();
        EXPECT_TRUE(worked);
    }
}

TEST(ModuleEntry, EveryRegisteredActionDoesItsWork)
{
    for (const char* action : { "logEntry", "fileServer" }) {
        SCOPED_TRACE(action);
        TestHost host;
        host.actionName = action;
        host.pathArguments = { { "entry", "hello" }, { "uri", "not a link" } };
        const uint32_t answer = host.process(selector::kRunAction);
        // An action passes if it either refuses or writes a log line.
        EXPECT_TRUE(answer != result::kSuccess || !host.logLines.empty());
    }
}

TEST(ModuleEntry, NoExceptionReachesTheHost)
{
    TestHost fake;
    fake.offerAllocator = true;
    // Allocation refusal is a static switch on TestHost, and it is turned off again at once so
    // later tests are not affected.
    TestHost::refuseAllocations(true);
    // With host allocations refused, initialisation must turn the resulting failure into
    // kUnknownFailure instead of letting an exception out.
    EXPECT_EQ(fake.process(selector::kInitialise), result::kUnknownFailure);
    TestHost::refuseAllocations(false);
    EXPECT_EQ(fake.process(selector::kInitialise), result::kSuccess);
    fake.offerAllocator = false;
    // Initialisation is repeated on the same host, with and without an allocator on offer, and
    // each run must succeed.
    EXPECT_EQ(fake.process(selector::kInitialise), result::kSuccess);
    // Every block taken from the host allocator during these runs has been released.
    EXPECT_EQ(TestHost::hostBlocksLive(), 0);
}

TEST(ModuleEntry, EphemeralKeysAreAnnouncedWithoutTheirValues)
{
    // The test programs run without JEV_COOKIE_KEY and JEV_FILESERVER_KEY.
    TestHost fake;
    fake.process(selector::kInitialise);
    // Without the two key variables, initialisation logs exactly two lines, one per generated key,
    // in the order cookie key then file server key.
    ASSERT_EQ(fake.logLines.size(), 2u);
    EXPECT_EQ(fourCCText(fake.logLines[0].first), "MLgW");
    EXPECT_NE(fake.logLines[0].second.find("JEV_COOKIE_KEY"), std::string::npos);
    EXPECT_NE(fake.logLines[1].second.find("JEV_FILESERVER_KEY"), std::string::npos);
    // The warning names the variable but must not contain the generated key text.
    EXPECT_EQ(fake.logLines[0].second.find(std::string(cookieKey().value.text())), std::string::npos);
    EXPECT_EQ(cookieKey().value.length(), 16u);
    // The two keys are generated separately and must differ.
    EXPECT_FALSE(cookieKey().value == fileServerKey().value);
}
