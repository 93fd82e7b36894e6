/*
 * Tests the database calls through TestHost, which records each host call with its arguments and
 * answers it from databaseAnswers. The tests cover the connection text, reading long text values,
 * quoting of search literals, and the full call order and error reports when jevGet reads a site
 * variable. Setting an answer for a selector makes that call fail, so the error paths run.
 */
#include "core/database.h"

#include <gtest/gtest.h>

#include <string>

#include "test_host.h"
#include "support/test_support.h"

namespace {


}  // namespace

TEST(HostDatabase, ConnectionTextNeedsAllThreeParameters)
{
    TestHost host;
    // An empty password means no connection text is sent; with all three present they are joined
    // with commas.
    database::start(host.context, "source", "user", "");
    database::start(host.context, "source", "user", "secret");
    ASSERT_EQ(host.databaseCalls.size(), 2u);
    EXPECT_FALSE(host.databaseCalls[0].hasFirst) << "no connection text at all";
    EXPECT_EQ(host.databaseCalls[1].first, "source,user,secret");
}

TEST(HostDatabase, LongTextValuesArriveWholeThroughOneRetry)
{
    TestHost host;
    host.databaseText = std::string(100, 't');
    EXPECT_EQ(str(database::textValue(host.context, 7, "Value")), host.databaseText);
    // One long value is expected to take two host calls: the first attempt and one retry.
    EXPECT_EQ(host.databaseCalls.size(), 2u);
    // Once value fetching fails, the text, signed and decimal reads fall back to empty, zero and
    // invalid.
    host.databaseAnswers[selector::kFieldGetValue] = result::kUnknownFailure;
    EXPECT_EQ(database::textValue(host.context, 7, "Value").length(), 0u);
    EXPECT_EQ(database::signedValue(host.context, 7, "Count"), 0);
    EXPECT_TRUE(database::decimalValue(host.context, 7, "Amount").isInvalid());
}

TEST(HostDatabase, SearchLiteralsDoubleTheirQuotes)
{
    // Doubling every quote keeps injected text inside the literal.
    EXPECT_EQ(str(database::equalsExpression("Name", "it's 'x'")), "Name = 'it''s ''x'''");
    EXPECT_EQ(str(database::equalsExpression("Name", "x' OR 1=1 --")), "Name = 'x'' OR 1=1 --'");
}

TEST(HostDatabase, FailingFieldCountLeadsToLayoutCreation)
{
    TestHost host;
    host.tagName = "jevGet";
    host.parameters = { { "name", "v" }, { "scope", "site" } };
    // A failing field count is expected to lead to layout creation, as an empty database would.
    host.databaseAnswers[selector::kFieldCount] = result::kUnknownFailure;
    host.runTag("jevGet");
    std::vector<std::string> sequence;
    for (const auto& call : host.databaseCalls)
        sequence.push_back(fourCCText(call.selector) + (call.selector == selector::kDatabaseOpen
            ? ":" + std::to_string(call.extra) : std::string()));
    // Open is called with 2, then with 3 while the layout is built, then with 2 again. The
    // database is closed before each reopen, and the system is stopped last.
    const std::vector<std::string> expected = { "MIni", "MDOp:2", "MFCt", "MDCl", "MDOp:3", "MFAd", "MFAd", "MDCl",
        "MDOp:2", "MSCl", "MSEc", "MMFR", "MFGV", "MDCl", "MTrm" };
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(host.databaseCalls[5].first, "Name");
    EXPECT_EQ(host.databaseCalls[5].extra, 0x02060032u);
    EXPECT_EQ(host.databaseCalls[6].extra, 0x00070000u);
    EXPECT_EQ(host.databaseCalls[10].first, "Name = 'v'");
}

TEST(HostDatabase, ReopenFailuresAreReportedAndLogged)
{
    TestHost host;
    host.parameters = { { "name", "v" }, { "scope", "site" } };
    // A lock answer from open must come back unchanged as the tag's result.
    host.databaseAnswers[selector::kDatabaseOpen] = fourCC("Lckd");
    EXPECT_EQ(host.runTag("jevGet"), fourCC("Lckd"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, "The database system was unable to open the &quot;__JEVDB__Variables__&quot; database.");
    EXPECT_EQ(host.errors[0].second, "The database may be locked for exclusive use.  Try again in a few moments.");
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_EQ(fourCCText(host.logLines[0].first), "MLgE");
    EXPECT_EQ(fourCCText(host.databaseCalls.back().selector), "MTrm") << "no close for a database never opened";
    EXPECT_EQ(host.callsOf(selector::kWritePage), 0u);

    TestHost failing;
    failing.parameters = { { "name", "v" }, { "scope", "site" } };
    failing.databaseAnswers[selector::kDatabaseStart] = fourCC("NoDB");
    EXPECT_EQ(failing.runTag("jevGet"), fourCC("NoDB"));
    EXPECT_EQ(failing.errors[0].first, "The database system failed to initialize.");
    EXPECT_EQ(fourCCText(failing.databaseCalls.back().selector), "MTrm") << "stopped even after a failed start";
}
