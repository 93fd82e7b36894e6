/*
 * Checks the date and time tags and the region preference form through TestHost. The DateTags
 * fixture keeps one host across calls: run clears the recorded calls, sets the parameters, runs a
 * tag, checks its answer and returns the page, so preferences set on the host carry over between
 * runs. Format, text and html entries are written in the order given. Values are read as
 * fourteen-digit timestamps or as Julian days, and the preference form is compared byte for byte
 * with stored pages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "test_host.h"
#include "zone.h"

namespace {

class DateTags : public ::testing::Test {
protected:
    // A tag of the page, its output, and its answer.
    std::string run(const std::string& tag, const TestHost::Entries& parameters, ResultCode expected = result::kSuccess)
    {
        // Each loop iteration in the offset test expects exactly one error after its run, so
        // forgetCalls must clear the previous run's errors.
        host.forgetCalls();
        host.parameters = parameters;
        EXPECT_EQ(host.runTag(tag), expected) << tag;
        return host.page;
    }

    // Shared by every run in a test, so preferences set on it persist between runs.
    TestHost host;
};

// 25 Dec 2002 at 13:45:01, written as year, month, day, hour, minute, second.
const char* const kChristmas = "20021225134501";

std::string golden(const char* name)
{
    // Read in binary so that line endings take part in the byte-for-byte comparison; a file that
    // cannot be opened fails the current test.
    std::ifstream file(std::string(JEV_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace

TEST_F(DateTags, DefaultsAreTheLongDateAndTheShortTime)
{
    EXPECT_EQ(run("jevDate", { { "value", kChristmas } }), "Wednesday, December 25, 2002");
    EXPECT_EQ(run("jevTime", { { "value", kChristmas } }), "1:45 PM");
    // Tag names match regardless of letter case.
    EXPECT_EQ(run("JEVTIME", { { "value", kChristmas } }), "1:45 PM");
}

TEST_F(DateTags, ElementsKeepTheirOrder)
{
    // The value entry is put first in each row, and the remaining entries are written in order.
    // Text is literal, html entities are decoded, and keywords that belong to the other tag write
    // nothing. For example, julianDayNumber then paddedDayOfYear gives 2452633 followed by 359,
    // and the unknown entry "other" is skipped.
    const struct { const char* tag; TestHost::Entries parameters; const char* output; } cases[] = {
        { "jevDate", { { "format", "day" }, { "text", "/" }, { "format", "numericMonth" } }, "25/12" },
        { "jevDate", { { "text", "only text" } }, "only text" },
        { "jevDate", { { "format", "hour" } }, "" },  // a time keyword on the date tag
        { "jevDate", { { "html", "&lt;b&gt;" }, { "format", "LONGMONTH" } }, "<b>December" },
        { "jevDate", { { "format", "julianDayNumber" }, { "other", "x" }, { "format", "paddedDayOfYear" } }, "2452633359" },
        { "jevTime", { { "format", "militaryHour" }, { "text", ":" }, { "format", "minute" }, { "text", ":" },
                         { "format", "second" }, { "text", " " }, { "format", "amPM" } }, "13:45:01 PM" },
        { "jevTime", { { "format", "longMonth" } }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        TestHost::Entries parameters = c.parameters;
        parameters.insert(parameters.begin(), { "value", kChristmas });
        EXPECT_EQ(run(c.tag, parameters), c.output);
    }
}

TEST_F(DateTags, OffsetsWithinTwelveHoursAreAccepted)
{
    REQUIRE_ZONE("UTC");
    // From 13:45 GMT, +12 hours gives 01:45 the next day and -12 hours gives 01:45 the same day,
    // both written 1:45 AM.
    EXPECT_EQ(run("jevTime", { { "value", kChristmas }, { "gmtOffset", "12" } }), "1:45 AM");
    EXPECT_EQ(run("jevTime", { { "value", kChristmas }, { "gmtOffset", "-12" } }), "1:45 AM");
    // 12.5 and -13 both lie outside twelve hours; each fails with kInvalidParameterValue, an empty
    // page and the offset message with its advice.
    for (const char* bad : { "12.5", "-13" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run("jevTime", { { "value", kChristmas }, { "gmtOffset", bad } }, result::kInvalidParameterValue), "");
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].first, "The GMT offset is invalid.");
        EXPECT_EQ(host.errors[0].second, "Please provide a valid GMT offset.");
    }
    EXPECT_EQ(run("jevTime", { { "value", kChristmas }, { "gmtOffset", "abc" } }), "1:45 PM") << "no digits, no shift";
}

TEST_F(DateTags, RegionPreferenceTurnsOnGmtRelativeOutput)
{
    REQUIRE_ZONE("EST5EDT");
    EXPECT_EQ(run("jevTime", { { "value", kChristmas } }), "1:45 PM") << "server local time";
    // In EST5EDT, 13:45 local on 25 Dec is 18:45 GMT, so offset 0 gives 6:45 PM. The two
    // preferences make that the default. An out-of-range preference offset fails like the
    // parameter, and a value that is not a yes word turns the default off.
    EXPECT_EQ(run("jevTime", { { "value", kChristmas }, { "gmtOffset", "0" } }), "6:45 PM");
    host.preferences = { { "returnGMTOffsetByDefault", "Yes" }, { "gmtOffset", "0" } };
    EXPECT_EQ(run("jevTime", { { "value", kChristmas } }), "6:45 PM");
    host.preferences["gmtOffset"] = "13";
    EXPECT_EQ(run("jevTime", { { "value", kChristmas } }, result::kInvalidParameterValue), "");
    host.preferences["returnGMTOffsetByDefault"] = "nope";
    EXPECT_EQ(run("jevTime", { { "value", kChristmas } }), "1:45 PM");
}

TEST_F(DateTags, UnreadableValuesAreComputedThrough)
{
    const std::regex longDate("[A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{1,2}, [0-9]+");
    // A value with no readable date still gives a long date; out-of-range months 13 and 0 are
    // computed through to the dates expected below instead of being refused.
    const std::string computed = run("jevDate", { { "value", "garbage" } });
    EXPECT_TRUE(std::regex_match(computed, longDate)) << computed << ": computed through, never a crash";
    EXPECT_EQ(run("jevDate", { { "value", "20021325000000" } }), "Saturday, January 25, 2003") << "month 13";
    EXPECT_EQ(run("jevDate", { { "value", "20020001000000" } }), "Thursday, November 29, 2001") << "month 0";
    // With no value the current date is written.
    const std::string today = run("jevDate", {});
    EXPECT_TRUE(std::regex_match(today, longDate)) << today << ": the current date";
}

TEST_F(DateTags, JulianDayFormatsComponents)
{
    EXPECT_EQ(run("jevJulianDay", { { "julianDay", "2452633.5" } }), "December 25, 2002");
    // Without format entries the output is the long date; format time writes 12:00:00 for the .5
    // fraction.
    EXPECT_EQ(run("jevJulianDay", { { "julianDay", "2452633.5" }, { "format", "longWeekday" }, { "text", ", " },
                                      { "format", "time" } }),
        "Wednesday, 12:00:00");
    EXPECT_EQ(run("jevJulianDay", { { "julianDay", "2452633.5" }, { "text", "On " } }), "On December 25, 2002");
    // DAYSUFFIX matches in upper case and gives th for 25; an unrecognised format keyword writes
    // the default long date after the earlier pieces.
    EXPECT_EQ(run("jevJulianDay", { { "julianDay", "2452633.5" }, { "format", "day" }, { "format", "DAYSUFFIX" },
                                      { "html", "&amp;" }, { "format", "anything else" } }),
        "25th&December 25, 2002");
}

TEST_F(DateTags, JulianDayComputesFromFields)
{
    const TestHost::Entries christmas = { { "month", "Dec" }, { "day", "25" }, { "year", "2002" } };
    auto with = [&](TestHost::Entries extra) {
        TestHost::Entries all = christmas;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    EXPECT_EQ(run("jevJulianDay", christmas), "2452633");
    // The hour becomes a fraction of a day: 6 PM is 18 hours, and 18 / 24 = 0.75.
    EXPECT_EQ(run("jevJulianDay", with({ { "hour", "6" }, { "ampm", "PM" } })), "2452633.75");
    EXPECT_EQ(run("jevJulianDay", with({ { "hour", "12" }, { "ampm", "am" } })), "2452633.5");
    // dateOnly drops the hour and gives the whole day number.
    EXPECT_EQ(run("jevJulianDay", with({ { "hour", "18" }, { "dateOnly", "yes" } })), "2452633");
    EXPECT_EQ(run("jevJulianDay", with({ { "relativeStep", "1" }, { "relativeUnits", "days" } })), "2452634");
    EXPECT_EQ(run("jevJulianDay", with({ { "relativeStep", "6" }, { "relativeUnits", "Hours" } })), "2452633.25");
    // -90 minutes is -1.5 / 24 = -0.0625, so 2452633 - 0.0625 = 2452632.9375; 6 hours likewise
    // adds 0.25.
    EXPECT_EQ(run("jevJulianDay", with({ { "relativeStep", "-90" }, { "relativeUnits", "minutes" } })), "2452632.9375");
    // With a zero step even the unknown unit fortnights answers kSuccess; a non-zero step with
    // weeks is refused below.
    EXPECT_EQ(run("jevJulianDay", with({ { "relativeStep", "0" }, { "relativeUnits", "fortnights" } })), "2452633");
    EXPECT_EQ(run("jevJulianDay", { { "month", "12" }, { "day", "25" }, { "year", "2002" } }), "2452633");
    // Month 13 of 2002 comes out equal to January 2003, and month Janus with day x equals month 1
    // with day 0.
    EXPECT_EQ(run("jevJulianDay", { { "month", "13" }, { "day", "1" }, { "year", "2002" } }),
        run("jevJulianDay", { { "month", "january" }, { "day", "1" }, { "year", "2003" } }));
    EXPECT_EQ(run("jevJulianDay", { { "month", "Janus" }, { "day", "x" }, { "year", "2003" } }),
        run("jevJulianDay", { { "month", "1" }, { "day", "0" }, { "year", "2003" } }));
    // Numbers no whole number can hold count as 0, like unreadable text.
    EXPECT_EQ(run("jevJulianDay", { { "month", "1" }, { "day", "1" }, { "year", "1e30" }, { "hour", "inf" } }),
        run("jevJulianDay", { { "month", "1" }, { "day", "1" }, { "year", "0" }, { "hour", "0" } }));
    EXPECT_EQ(run("jevJulianDay", { { "month", "nan" }, { "day", "-1e300" }, { "year", "2003" } }),
        run("jevJulianDay", { { "month", "0" }, { "day", "0" }, { "year", "2003" } }));
}

TEST_F(DateTags, JulianDayRefusesUnknownUnitsButStillWrites)
{
    // The unknown unit weeks gives kInvalidKeyword, but the unshifted day number is still written.
    EXPECT_EQ(run("jevJulianDay", { { "month", "Dec" }, { "day", "25" }, { "year", "2002" }, { "relativeStep", "2" },
                                      { "relativeUnits", "weeks" } },
                  result::kInvalidKeyword),
        "2452633");
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, "The value &quot;weeks&quot; is an invalid relative units value.");
    EXPECT_EQ(host.errors[0].second, "Please specify a valid relative units value.  Valid values include "
                                     "&quot;seconds&quot;, &quot;minutes&quot;, &quot;hours&quot;, and &quot;days&quot;.");
    // Without relativeUnits a non-zero step is refused the same way, and the message quotes an
    // empty value.
    run("jevJulianDay", { { "relativeStep", "2" } }, result::kInvalidKeyword);
    EXPECT_EQ(host.errors[0].first, "The value &quot;&quot; is an invalid relative units value.");
}

TEST_F(DateTags, JulianDayWithoutFieldsIsNow)
{
    const std::string value = run("jevJulianDay", {});
    // The value must parse as a number above 2461000.
    EXPECT_GT(std::stod(value), 2461000.0);
}

TEST(RegionPreferenceForm, MatchesTheGoldenPagesByteForByte)
{
    TestHost fresh;
    // process runs a selector on the host instead of a tag; kPreferenceForm renders the form with
    // the host's current preferences.
    fresh.process(selector::kPreferenceForm);
    EXPECT_EQ(fresh.page, golden("preference_form_fresh.html"));

    TestHost configured;
    configured.preferences = { { "returnGMTOffsetByDefault", "on" }, { "gmtOffset", "5.5" }, { "jevList", "no" } };
    configured.process(selector::kPreferenceForm);
    EXPECT_EQ(configured.page, golden("preference_form_configured.html"));
}

TEST(RegionPreferenceForm, StoresTheDateSection)
{
    TestHost host;
    // The checkbox and offset fields are stored as returnGMTOffsetByDefault and gmtOffset; when
    // the fields are absent the stored values reset to no and 0 rather than keeping the old ones.
    host.formArguments = { { "jevDateAndTimePrefs_UseGMT", "on" }, { "jevDateAndTimePrefs_GMTOffset", "-3.5" } };
    host.process(selector::kStorePreferences);
    EXPECT_EQ(host.preferences["returnGMTOffsetByDefault"], "on");
    EXPECT_EQ(host.preferences["gmtOffset"], "-3.5");
    host.formArguments.clear();
    host.process(selector::kStorePreferences);
    EXPECT_EQ(host.preferences["returnGMTOffsetByDefault"], "no");
    EXPECT_EQ(host.preferences["gmtOffset"], "0");
}

TEST(RegionPreferenceForm, ChecksTheBoxForAnyYesWord)
{
    // on, YES and 1 each count as yes and mark the checkbox CHECKED.
    for (const char* yes : { "on", "YES", "1" }) {
        TestHost host;
        host.preferences = { { "returnGMTOffsetByDefault", yes } };
        host.process(selector::kPreferenceForm);
        EXPECT_NE(host.page.find("name=\"jevDateAndTimePrefs_UseGMT\" CHECKED>"), std::string::npos) << yes;
    }
}
