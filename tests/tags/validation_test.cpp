/*
 * Checks jevValidateData verdicts by running the tag on a fresh TestHost with given parameters and
 * reading the page. A valid datum is echoed back to the page, and an invalid one produces the text
 * "invalid data". The tag itself returns success either way. The cases cover integers, reals,
 * dates, text formats, pattern failures, out-of-range numbers and bounds, and the display and
 * failure-redirect options.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_host.h"

namespace {

// A parameter list and the expected verdict. The "data" entry must come first, because a valid
// verdict is compared against the first parameter's value.
struct ValidationCase {
    TestHost::Entries parameters;
    bool valid;
};

// The tag's verdict through ProcessJEVRequest: the data itself when valid.
void expectVerdicts(const std::vector<ValidationCase>& cases)
{
    for (const auto& c : cases) {
        TestHost host;
        host.parameters = c.parameters;
        std::string description;
        // Builds a "name=value " string from all parameters so a failing case shows its whole
        // input in the trace.
        for (const auto& [name, value] : c.parameters)
            description += name + "=" + value + " ";
        SCOPED_TRACE(description);
        EXPECT_EQ(host.runTag("jevValidateData"), result::kSuccess);
        // The result is success for both verdicts. Only the page text tells them apart, for
        // example "007" echoes "007" and "+7" gives "invalid data".
        EXPECT_EQ(host.page, c.valid ? c.parameters.front().second : std::string("invalid data"));
    }
}

}  // namespace

TEST(ValidateData, Integers)
{
    // Leading zeros are accepted, and the type name matches without regard to case. A sign, a
    // space or a decimal point rejects the datum. Bounds are inclusive: 5 with both bounds 5
    // passes, while 4 against lower bound 5 and 6 against upper bound 5 fail. An unknown type
    // fails.
    expectVerdicts({
        { { { "data", "007" }, { "type", "integer" } }, true },
        { { { "data", "7" }, { "type", "INTEGER" } }, true },
        { { { "data", "+7" }, { "type", "integer" } }, false },
        { { { "data", " 7" }, { "type", "integer" } }, false },
        { { { "data", "7.0" }, { "type", "integer" } }, false },
        { { { "data", "4" }, { "type", "integer" }, { "lowerBound", "5" } }, false },
        { { { "data", "5" }, { "type", "integer" }, { "lowerBound", "5" }, { "upperBound", "5" } }, true },
        { { { "data", "6" }, { "type", "integer" }, { "upperBound", "5" } }, false },
        { { { "data", "7" }, { "type", "number" } }, false },
    });
}

TEST(ValidateData, Reals)
{
    // Reals may start or end with a dot. A minus sign or a comma rejects them. A lower bound above
    // the value, as with 2.5 against 2.6, rejects it.
    expectVerdicts({
        { { { "data", "100" }, { "type", "real" }, { "upperBound", "150" } }, true },
        { { { "data", ".5" }, { "type", "real" } }, true },
        { { { "data", "12.50" }, { "type", "real" } }, true },
        { { { "data", "12." }, { "type", "real" } }, true },
        { { { "data", "1.2.0" }, { "type", "real" } }, true },
        { { { "data", "1.2.3" }, { "type", "real" } }, false },
        { { { "data", "-3" }, { "type", "real" } }, false },
        { { { "data", "1,5" }, { "type", "real" } }, false },
        { { { "data", "2.5" }, { "type", "real" }, { "lowerBound", "2.6" } }, false },
    });
}

TEST(ValidateData, Dates)
{
    // Default dates read as month-day-year with either - or / between the parts. 02-29 is valid
    // only in a leap year (2000, not 2001), month 13 and a three-digit year are rejected, and a
    // space delimiter must be named to be accepted. A bound that does not parse as a date rejects
    // the datum. An upper bound equal to the date passes.
    expectVerdicts({
        { { { "data", "02-29-2001" }, { "type", "date" } }, false },
        { { { "data", "02-29-2000" }, { "type", "date" } }, true },
        { { { "data", "29.02.2000" }, { "type", "date" }, { "dateFormat", "dd-mm-yyyy" } }, true },
        { { { "data", "2-3" }, { "type", "date" } }, false },
        { { { "data", "1-1-999" }, { "type", "date" } }, false },
        { { { "data", "13/01/2000" }, { "type", "date" } }, false },
        { { { "data", "1 2 2000" }, { "type", "date" } }, false },
        { { { "data", "1 2 2000" }, { "type", "date" }, { "delimiter", " " } }, true },
        { { { "data", "06/15/2002" }, { "type", "date" }, { "lowerBound", "06-16-2002" } }, false },
        { { { "data", "06/15/2002" }, { "type", "date" }, { "upperBound", "06-15-2002" } }, true },
        { { { "data", "06/15/2002" }, { "type", "date" }, { "upperBound", "garbage" } }, false },
        { { { "data", "01-01-2000" }, { "type", "date" }, { "lowerSpan", "30" } }, false },
        { { { "data", "01-01-2000" }, { "type", "date" }, { "upperSpan", "0" } }, true },
        { { { "data", "12-31-9999" }, { "type", "date" }, { "upperSpan", "365" } }, false },
    });
}

TEST(ValidateData, TextFormats)
{
    // Format names match without regard to case. Email addresses need a dotted domain with a short
    // final part. In URLs, a space, an uppercase scheme or a doubled @ after mailto: rejects the
    // datum. Patterns must match the whole datum: a trailing or leading extra character fails, and
    // a missing pattern fails. Empty data always fails.
    expectVerdicts({
        { { { "data", "jane.doe@example.com" }, { "format", "EmailAddress" } }, true },
        { { { "data", "jane@localhost" }, { "format", "emailaddress" } }, false },
        { { { "data", "jane@example.abcde" }, { "format", "emailaddress" } }, false },
        { { { "data", "not a url" }, { "format", "URL" } }, true },
        { { { "data", "http://www.example.com" }, { "format", "url" } }, false },
        { { { "data", "http://www.example.com/" }, { "format", "url" } }, true },
        { { { "data", "HTTPS://host/x" }, { "format", "url" } }, false },
        { { { "data", "gopher://x" }, { "format", "url" } }, true },
        { { { "data", "http://a.b/c d" }, { "format", "url" } }, false },
        { { { "data", "mailto:jane@example.com" }, { "format", "url" } }, true },
        { { { "data", "mailto:jane@@example.com" }, { "format", "url" } }, false },
        { { { "data", "news:comp.lang" }, { "format", "url" } }, true },
        { { { "data", "news:comp" }, { "format", "url" } }, false },
        { { { "data", "AB12" }, { "format", "regularExpression" }, { "regularExpression", "[A-Z]+[0-9]+" } }, true },
        { { { "data", "AB12x" }, { "format", "regularExpression" }, { "regularExpression", "[A-Z]+[0-9]+" } }, false },
        { { { "data", "xAB12" }, { "format", "regularExpression" }, { "regularExpression", "[A-Z]+[0-9]+" } }, false },
        { { { "data", "anything" }, { "format", "regularExpression" } }, false },
        { { { "data", "anything" }, { "type", "STRING" }, { "format", "other" } }, true },
        { { { "data", "" } }, false },
    });
}

TEST(ValidateData, BadPatternIsReportedAndLetsNothingThrough)
{
    // A pattern that does not compile yields exactly one report, with message and hint. The datum
    // is then judged invalid, yet the tag still returns success.
    TestHost host;
    host.parameters = { { "data", "x" }, { "format", "regularexpression" }, { "regularExpression", "(a(b))" } };
    EXPECT_EQ(host.runTag("jevValidateData"), result::kSuccess);
    EXPECT_EQ(host.page, "invalid data");
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, "The compilation of the regular expression failed.");
    EXPECT_EQ(host.errors[0].second, "Carefully check the syntax of the regular expression for misplaced symbols.");
}

TEST(ValidateData, NumbersAndBoundsCompareWithoutWrapAround)
{
    // Numbers too large for ordinary integer types must be rejected rather than wrapped into a
    // value that would pass a small bound. Bounds or spans given as 1e30, inf or nan reject the
    // datum, as does a 400-digit real.
    expectVerdicts({
        { { { "data", "99999999999999999999" }, { "type", "integer" }, { "upperBound", "5" } }, false },
        { { { "data", "99999999999999999999" }, { "type", "integer" } }, false },
        { { { "data", "4294967297" }, { "type", "integer" }, { "upperBound", "10" } }, false },
        { { { "data", "9223372036854775807" }, { "type", "integer" }, { "lowerBound", "9223372036854775000" } }, true },
        { { { "data", "3" }, { "type", "integer" }, { "lowerBound", "-5" } }, true },
        { { { "data", "3" }, { "type", "integer" }, { "upperBound", "1e30" } }, false },
        { { { "data", "3" }, { "type", "integer" }, { "upperBound", "inf" } }, false },
        { { { "data", "3" }, { "type", "integer" }, { "lowerBound", "nan" } }, false },
        { { { "data", "3" }, { "type", "real" }, { "upperBound", "nan" } }, false },
        { { { "data", std::string(400, '9') }, { "type", "real" } }, false },
        { { { "data", "01-01-2000" }, { "type", "date" }, { "upperSpan", "inf" } }, false },
    });
}

TEST(ValidateData, DisplayAndFailureRedirect)
{
    // With display set to "no", even invalid data leaves the page empty.
    TestHost quiet;
    quiet.parameters = { { "data", "x" }, { "type", "integer" }, { "display", "no" } };
    EXPECT_EQ(quiet.runTag("jevValidateData"), result::kSuccess);
    EXPECT_EQ(quiet.page, "");

    TestHost redirected;
    // With "false" and a failure URL, the page receives "<jevStop>", the status is set to 302 with
    // an empty reason, and the redirect holds the URL.
    redirected.parameters = { { "data", "x" }, { "type", "integer" }, { "display", "false" }, { "failureURL", "/bad.html" } };
    EXPECT_EQ(redirected.runTag("jevValidateData"), result::kSuccess);
    EXPECT_EQ(redirected.page, "<jevStop>");
    EXPECT_EQ(redirected.status, "302");
    EXPECT_EQ(redirected.reason, "");
    EXPECT_EQ(redirected.redirect, "/bad.html");

    // Without any parameters, the tag reports a missing parameter and writes nothing to the page.
    TestHost missing;
    EXPECT_EQ(missing.runTag("jevValidateData"), result::kMissingParameter);
    EXPECT_EQ(missing.page, "");
}
