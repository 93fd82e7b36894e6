/*
 * Checks the host::* wrappers that move text and numbers across the host callback. Output buffers
 * start at a fixed size per operation; when the host answers too small, one retry is made at the
 * size it asked for. Lengths, not zero bytes, mark where texts end. Failures turn into false, zero
 * or empty text, and in/out values stay as they were. The fixture binds host to the fake host's
 * context, so every wrapper call is recorded in fake.
 */
#include "core/host_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "test_host.h"
#include "support/test_support.h"

namespace {


class HostCalls : public ::testing::Test {
protected:
    TestHost fake;
    HostContext& host = fake.context;
};

}  // namespace

TEST_F(HostCalls, LongValueArrivesWholeThroughOneRetryAtTheAskedSize)
{
    const std::string value(33, 'v');
    for (uint32_t extra : { 0u, 5u }) {
        SCOPED_TRACE(extra);
        fake.forgetCalls();
        fake.parameters = { { "name", value } };
        // extraNeeded makes the fake ask for more than the value's own length, so the retry must
        // use the size the host gave, not the value's length.
        fake.extraNeeded = extra;
        JEVString read("default");
        ASSERT_TRUE(host::tagParameter(host, "name", 0, read));
        EXPECT_EQ(str(read), value);
        const auto calls = fake.callsTo(selector::kTagParameter);
        ASSERT_EQ(calls.size(), 2u);
        // The first attempt uses a 32-byte buffer, which a 33-byte value overflows.
        EXPECT_EQ(calls[0].secondSize, 32u);
        EXPECT_EQ(calls[1].secondSize, 33u + extra);
        // "name" plus its terminator is 5 bytes.
        EXPECT_EQ(calls[1].firstSize, 5u) << "the input is sent again with its size word";
    }
}

TEST_F(HostCalls, SecondTooSmallAnswerYieldsTheDefault)
{
    fake.parameters = { { "name", std::string(40, 'v') } };
    // With the host always too small, the wrapper stops after one retry and keeps the default.
    fake.alwaysTooSmall = { selector::kTagParameter };
    JEVString read("default");
    EXPECT_FALSE(host::tagParameter(host, "name", 0, read));
    EXPECT_EQ(str(read), "default");
    EXPECT_EQ(fake.callsOf(selector::kTagParameter), 2u);
}

TEST_F(HostCalls, ValuesAreDelimitedByLengthNotByZeroBytes)
{
    // Embedded zero bytes must survive both a CGI value and a tag body longer than the first
    // buffer.
    const std::string value("a\0b\0c", 5);
    fake.cgi = { { "X", value } };
    EXPECT_EQ(str(host::cgiVariable(host, "X")), value);
    fake.body = std::string(100, 'b') + std::string(1, '\0') + "tail";
    EXPECT_EQ(str(host::tagBody(host)), fake.body);
}

TEST_F(HostCalls, InitialCapacitiesFollowEachOperation)
{
    host::tagBody(host);
    host::actionName(host);
    host::tagName(host);
    // Each operation has its own starting capacity: 63 for the body, 64 for the action name, 32
    // for the tag name.
    EXPECT_EQ(fake.callsTo(selector::kTagBody)[0].firstSize, 63u);
    EXPECT_EQ(fake.callsTo(selector::kActionName)[0].firstSize, 64u);
    EXPECT_EQ(fake.callsTo(selector::kTagName)[0].firstSize, 32u);
}

TEST_F(HostCalls, InputTextsCountTheirTerminatorButPageWritesDoNot)
{
    host::reportError(host, "message", "hint!");
    host::writePage(host, "page");
    host::writePage(host, "");
    const auto report = fake.callsTo(selector::kReportError).at(0);
    // Input texts include their terminator: "message" is 7 characters and 8 bytes, "hint!" is 5
    // and 6.
    EXPECT_EQ(report.firstSize, 8u);
    EXPECT_EQ(report.secondSize, 6u);
    const auto writes = fake.callsTo(selector::kWritePage);
    ASSERT_EQ(writes.size(), 1u) << "empty text is never sent";
    EXPECT_EQ(writes[0].firstSize, 4u);
    EXPECT_EQ(fake.page, "page");
}

TEST_F(HostCalls, ResponseStatusSendsOnlyKnownCodes)
{
    // Only 200, 302, 401 and 404 are passed on; any other number, such as 500 or 0, is sent as
    // 200.
    const struct { uint16_t number; const char* sent; } cases[] = {
        { 200, "200" }, { 302, "302" }, { 401, "401" }, { 404, "404" }, { 500, "200" }, { 0, "200" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(host::setResponseStatus(host, c.number, "Reason"));
        EXPECT_EQ(fake.status, c.sent);
        EXPECT_EQ(fake.reason, "Reason");
        // The status call always sends a 16-byte block, whatever the code or reason.
        EXPECT_EQ(fake.calls.back().firstSize, 16u);
    }
}

TEST_F(HostCalls, CountsAnswerWhatTheHostLeftEvenOnFailure)
{
    fake.pathArguments = { { "a", "1" }, { "b", "2" } };
    EXPECT_EQ(host::pathArgumentCount(host), 2u);
    fake.failing = { selector::kFormArgumentCount, selector::kPageId };
    // A failed count call yields whatever the host left, here 0.
    EXPECT_EQ(host::formArgumentCount(host), 0u);
    EXPECT_EQ(host::pageId(host), 0u);
    fake.failing.clear();
    fake.pageIdValue = 77;
    EXPECT_EQ(host::pageId(host), 77u);
}

TEST_F(HostCalls, ByPositionRegrowsBothBuffersAndStopsAtTheFirstRefusal)
{
    // Both the 40-byte name and the 50-byte value are too long for the first buffers, so both must
    // regrow within one call.
    fake.formArguments = { { std::string(40, 'n'), std::string(50, 'v') }, { "x", "y" } };
    NamedValue entry;
    ASSERT_TRUE(host::formArgumentAt(host, 0, entry));
    EXPECT_EQ(str(entry.name), std::string(40, 'n'));
    EXPECT_EQ(str(entry.value), std::string(50, 'v'));
    ASSERT_TRUE(host::formArgumentAt(host, 1, entry));
    EXPECT_EQ(str(entry.name), "x");
    EXPECT_FALSE(host::formArgumentAt(host, 2, entry));
    // The index travels in the extra word, and index 2 is the first one refused.
    EXPECT_EQ(fake.callsTo(selector::kFormArgumentAt).back().extra, 2u);
}

TEST_F(HostCalls, OccurrencesTravelInTheExtraWord)
{
    // Names match without regard to case, so "ID" is occurrence 1 of "id" and "other" is skipped.
    fake.pathArguments = { { "id", "1" }, { "other", "x" }, { "ID", "2" } };
    JEVString value;
    ASSERT_TRUE(host::pathArgument(host, "id", 1, value));
    EXPECT_EQ(str(value), "2");
    EXPECT_FALSE(host::pathArgument(host, "id", 2, value));
    // A refused occurrence leaves the earlier value in place.
    EXPECT_EQ(str(value), "2");
}

TEST_F(HostCalls, InOutOperationsReplaceTheTextOnlyOnSuccess)
{
    // The resolved path is 79 characters, longer than the first buffer, which forces a retry.
    fake.locations = { { "book.txt", "/srv/site/" + std::string(60, 'd') + "/book.txt" } };
    JEVString location("book.txt");
    ASSERT_TRUE(host::resolveFileLocation(host, location));
    EXPECT_EQ(str(location), fake.locations["book.txt"]);
    const auto calls = fake.callsTo(selector::kResolveFileLocation);
    ASSERT_EQ(calls.size(), 2u);
    // The in/out buffer held the host's partial answer, so the original input is copied in again
    // before the retry.
    EXPECT_EQ(calls[1].first, "book.txt") << "the input is copied again before the retry";

    JEVString missing("nowhere");
    EXPECT_FALSE(host::resolveFileLocation(host, missing));
    EXPECT_EQ(str(missing), "nowhere");
    // A failed mapping yields empty text.
    EXPECT_EQ(host::mapUrlToPhysicalPath(host, "/nowhere").length(), 0u);
}

TEST_F(HostCalls, ActionRegistrationOffersAtLeast32BytesAndTakesTheHostsName)
{
    fake.actionRenames = { { "logEntry", "LOGENTRY" } };
    JEVString name("logEntry");
    ASSERT_TRUE(host::registerAction(host, name));
    EXPECT_EQ(str(name), "LOGENTRY");
    // The 8-character name is sent in a 32-byte buffer so the host has room to write back a longer
    // name.
    EXPECT_EQ(fake.callsTo(selector::kRegisterAction)[0].firstSize, 32u);
}

TEST_F(HostCalls, FailuresBecomeEmptyTextOrFalse)
{
    // Each failing selector exercises a different fallback: empty text, false, or an unchanged
    // in/out value.
    fake.failing = { selector::kTagName, selector::kCookie, selector::kWriteLog, selector::kPageVariable };
    fake.tagName = "jevDate";
    fake.cookies = { { "c", "v" } };
    EXPECT_EQ(host::tagName(host).length(), 0u);
    EXPECT_EQ(host::cookie(host, "c").length(), 0u);
    EXPECT_FALSE(host::writeLog(host, "line", LogLevel::Error));
    JEVString value("fallback");
    EXPECT_FALSE(host::pageVariable(host, "v", value));
    EXPECT_EQ(str(value), "fallback");
}

TEST_F(HostCalls, LogLinesCarryTheirLevel)
{
    ASSERT_TRUE(host::writeLog(host, "disk full", LogLevel::Failure));
    ASSERT_EQ(fake.logLines.size(), 1u);
    // The level becomes the line's four-character code; Failure is expected as MLgF.
    EXPECT_EQ(fourCCText(fake.logLines[0].first), "MLgF");
    EXPECT_EQ(fake.logLines[0].second, "disk full");
}
