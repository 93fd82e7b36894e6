/*
 * Checks the typed readers for tag parameters: required and optional text, integers, identifiers,
 * booleans, readings by occurrence and by position, and the error reports that go with them. Each
 * reader goes to the fake host through the fixture's context, and a missing required parameter
 * produces a standard HTML-escaped report naming the tag and the parameter.
 */
#include "core/tag_parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "test_host.h"
#include "support/test_support.h"

namespace {


class TagParameters : public ::testing::Test {
protected:
    TestHost fake;
    HostContext& host = fake.context;
};

}  // namespace

TEST_F(TagParameters, EmptyRequiredValueCountsAsPresent)
{
    fake.tagName = "jevRedirect";
    fake.parameters = { { "url", "" } };
    JEVString url("unchanged");
    // Present but empty still counts as present: the output is replaced with empty text and no
    // error is reported.
    EXPECT_TRUE(requiredText(host, JEVIdentifier("url"), url));
    EXPECT_EQ(url.length(), 0u);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(TagParameters, MissingRequiredParameterSendsTheStandardReport)
{
    fake.tagName = "jevredirect";
    JEVString url;
    EXPECT_FALSE(requiredText(host, JEVIdentifier("url"), url));
    ASSERT_EQ(fake.errors.size(), 1u);
    // The tag is named as the host spelled it (lowercase here), and the angle brackets and quotes
    // are HTML-escaped.
    EXPECT_EQ(fake.errors[0].first,
        "An &lt;jevredirect&gt; tag was found but it is missing its &quot;url&quot; parameter.");
    EXPECT_EQ(fake.errors[0].second,
        "Check the &lt;jevredirect&gt; tag to see if the &quot;url&quot; parameter is missing or misspelled.");

    int32_t number = 5;
    EXPECT_FALSE(requiredInteger(host, JEVIdentifier("fieldName"), number));
    // The parameter keeps the module's spelling "fieldName" even though identifiers compare
    // without regard to case.
    EXPECT_NE(fake.errors.back().first.find("&quot;fieldName&quot;"), std::string::npos)
        << "the parameter is named as the module spells it";
}

TEST_F(TagParameters, BooleansAcceptSixWordsInAnyCase)
{
    // True for true, t, yes, y, on and 1 in any case; anything else, a trailing space included,
    // reads as false.
    const struct { const char* value; bool expected; } cases[] = {
        { "TRUE", true }, { "t", true }, { "Yes", true }, { "y", true }, { "ON", true }, { "1", true },
        { "true ", false }, { "no", false }, { "0", false }, { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        fake.parameters = { { "display", c.value } };
        // read starts as the opposite of the expected value, so an unchanged output cannot pass by
        // chance.
        bool read = !c.expected;
        // This form returns whether the parameter was present, so even "" returns true while it
        // sets read to false.
        EXPECT_TRUE(optionalBoolean(host, JEVIdentifier("display"), read, !c.expected));
        EXPECT_EQ(read, c.expected);
    }
    fake.parameters.clear();
    // The form without an output returns the default when the parameter is absent.
    EXPECT_TRUE(optionalBoolean(host, JEVIdentifier("display"), true));
    EXPECT_FALSE(optionalBoolean(host, JEVIdentifier("display"), false));
}

TEST_F(TagParameters, TypedReadersConvertOrFallBack)
{
    fake.parameters = { { "count", " 1,234 " }, { "mode", "Site" }, { "text", std::string(70, 't') } };
    // Surrounding spaces and thousands commas are dropped, so " 1,234 " reads as 1234.
    EXPECT_EQ(optionalInteger(host, JEVIdentifier("count"), 9), 1234);
    EXPECT_EQ(optionalInteger(host, JEVIdentifier("absent"), 9), 9);

    JEVIdentifier mode;
    EXPECT_TRUE(optionalIdentifier(host, JEVIdentifier("mode"), mode, JEVIdentifier("page")));
    // Identifiers compare without regard to case, so "Site" equals "site".
    EXPECT_EQ(mode, JEVIdentifier("site"));
    EXPECT_FALSE(optionalIdentifier(host, JEVIdentifier("other"), mode, JEVIdentifier("page")));
    // An absent parameter returns false and assigns the default, which equals "PAGE" because the
    // comparison ignores case.
    EXPECT_EQ(mode, JEVIdentifier("PAGE"));

    EXPECT_EQ(str(optionalText(host, JEVIdentifier("text"), "x")), std::string(70, 't'));
    EXPECT_EQ(str(optionalText(host, JEVIdentifier("none"), "x")), "x");
}

TEST_F(TagParameters, RepeatedParametersAreReadByOccurrence)
{
    fake.parameters = { { "item", "a" }, { "item", "b" } };
    JEVString value;
    std::string seen;
    // Occurrences count from 0, and the loop ends at the first one the host refuses.
    for (uint32_t occurrence = 0; optionalText(host, JEVIdentifier("item"), value, "", occurrence); ++occurrence)
        seen += str(value);
    EXPECT_EQ(seen, "ab");
}

TEST_F(TagParameters, ByPositionStopsAtTheFirstRefusedIndex)
{
    fake.parameters = { { "Name", "v1" }, { "other", "v2" }, { "third", "v3" } };
    fake.failing = {};
    JEVIdentifier name;
    JEVString value;
    ASSERT_TRUE(parameterAt(host, 0, name, value));
    // The name comes back as an identifier, so "Name" equals "name".
    EXPECT_EQ(name, JEVIdentifier("name"));
    EXPECT_EQ(str(value), "v1");
    EXPECT_EQ(parameterCount(host), 3u);
    // Shrinking the list after the count was read shows that reading by position depends only on
    // each index's own answer.
    fake.parameters.resize(1);  // the count said more, the list says less
    EXPECT_FALSE(parameterAt(host, 1, name, value));
}

TEST_F(TagParameters, ErrorReportsPassTheirCodeThrough)
{
    EXPECT_EQ(reportError(host, "The data request is invalid.", "Please specify a valid data request.",
                  result::kUnknownFailure),
        result::kUnknownFailure);
    ASSERT_EQ(fake.errors.size(), 1u);
    fake.failing = { selector::kReportError };
    // The caller's code comes back even when the host fails to take the report.
    EXPECT_EQ(reportError(host, "m", "h", result::kGeneralFailure), result::kGeneralFailure);
}
