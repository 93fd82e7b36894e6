/*
 * Runs each tag in a table of failure cases through a fresh TestHost and checks the result code,
 * the first reported error, and whether anything was written to the page. Each row sets the tag's
 * parameters and scripts database callback failures per selector before the run. The tag name and
 * expected message go into the failure trace, so a failing row can be identified.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_host.h"

namespace {

// One row of the table: the tag to run, its parameters, the database selectors that should answer
// with a given code, the expected result, and the expected first error message.
struct FailureCase {
    const char* tag;
    TestHost::Entries parameters;
    std::map<Selector, uint32_t> databaseAnswers;
    ResultCode answer;
    const char* message;  // the report, or null for none
};

}  // namespace

TEST(StoredDataTags, FailuresAreReportedAsTheirPartsSay)
{
    const FailureCase cases[] = {
        { "jevCounter", { { "name", "c" } }, { { selector::kDatabaseStart, result::kUnknownFailure } },
            result::kGeneralFailure, "The database system could not be initialized." },
        { "jevCounter", { { "name", "c" } }, { { selector::kDatabaseOpen, result::kUnknownFailure } }, result::kSuccess,
            nullptr },
        { "jevCounter", { { "name", "c" } }, { { selector::kFieldAdd, result::kUnknownFailure } },
            result::kGeneralFailure, "A failure occurred while adding fields to the database." },
        { "jevCounter", {}, {}, result::kMissingParameter,
            "An &lt;jevCounter&gt; tag was found but it is missing its &quot;name&quot; parameter." },
        { "jevCounter", { { "mode", "setValue" }, { "name", "c" } }, {}, result::kMissingParameter,
            "An &lt;jevCounter&gt; tag was found but it is missing its &quot;value&quot; parameter." },
        { "jevCounter", { { "mode", "tally" } }, {}, result::kInvalidMode,
            "The value \"tally\" is an invalid jevCounter mode value." },
        { "jevDynamicList", {}, {}, result::kMissingParameter,
            "An &lt;jevDynamicList&gt; tag was found but it is missing its &quot;source&quot; parameter." },
        { "jevDynamicList", { { "source", "heap" } }, {}, result::kInvalidKeyword,
            "The value &quot;heap&quot; is an invalid source value." },
        { "jevDynamicList", { { "source", "databaseField" }, { "databaseName", "d" }, { "fieldName", "f" } },
            { { selector::kDatabaseStart, result::kUnknownFailure } }, result::kGeneralFailure,
            "The database system could not be initialized." },
        { "jevDynamicList", { { "source", "databaseField" }, { "databaseName", "d" }, { "fieldName", "f" } }, {},
            result::kInvalidParameterValue, "The \"f\" value is an unknown field in the d database." },
        { "jevDynamicPopup", { { "source", "string" }, { "name", "p" }, { "string", "a" } }, {},
            result::kMissingParameter, nullptr },
        { "jevDynamicPopup", { { "source", "string" } }, {}, result::kMissingParameter,
            "An &lt;jevDynamicPopup&gt; tag was found but it is missing its &quot;name&quot; parameter." },
        { "jevGuestbook", {}, {}, result::kMissingParameter,
            "An &lt;jevGuestbook&gt; tag was found but it is missing its &quot;fileLocation&quot; parameter." },
    };
    for (const auto& c : cases) {
        // The trace names the tag and, when there is one, the expected message, because several
        // rows share a tag name.
        SCOPED_TRACE(std::string(c.tag) + (c.message ? std::string(": ") + c.message : std::string()));
        TestHost host;
        host.parameters = c.parameters;
        host.databaseAnswers = c.databaseAnswers;
        EXPECT_EQ(host.runTag(c.tag), c.answer);
        // A null message means the run must report nothing. Only an open failure (success) and the
        // popup row with a missing parameter expect this.
        if (c.message == nullptr) {
            EXPECT_TRUE(host.errors.empty());
        } else {
            // ASSERT stops this iteration before errors[0] is indexed on an empty vector. Only the
            // first report is compared; any later ones are ignored.
            ASSERT_FALSE(host.errors.empty());
            EXPECT_EQ(host.errors[0].first, c.message);
        }
        // The page is required to stay empty for every tag except the two list tags. Their page
        // output is not checked in these rows.
        if (c.tag != std::string("jevDynamicList") && c.tag != std::string("jevDynamicPopup")) {
            EXPECT_EQ(host.page, "");
        }
    }
}
