/*
 * Checks how date tokens and built-in formats turn a date-time into text. The local format helper
 * replaces each {NAME} in a pattern with dateToken(NAME) and copies every other character, and
 * render passes the result to formatDateTime with an optional GMT offset given as decimal text and
 * a flag saying whether to apply it. Tests that depend on the machine's zone name it with
 * REQUIRE_ZONE. They cover token padding, unknown tokens, offset text cut to half hours, shifting
 * by an offset and each component of a Julian date.
 */
#include "datetime/date_format.h"

#include <gtest/gtest.h>

#include <string>

#include "zone.h"
#include "support/test_support.h"

namespace {


// Tokens written as {NAME} in test formats.
JEVString format(const std::string& pattern)
{
    JEVString text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // On '{' the name runs to the next '}', and i moves onto that brace so the loop's
        // increment steps past it; for "{0m}" the name is "0m".
        if (pattern[i] == '{') {
            const size_t end = pattern.find('}', i);
            text.append(dateToken(pattern.substr(i + 1, end - i - 1).c_str()));
            i = end;
        } else {
            text.append(pattern[i]);
        }
    }
    return text;
}

// By default no offset is applied and the offset text is empty.
std::string render(const JEVDateTime& value, const std::string& pattern, bool apply = false,
    const char* offset = "")
{
    return str(formatDateTime(value, format(pattern), apply, JEVDecimal(offset)));
}

// 13:45:01 on 25 December 2002, a Wednesday and day 359 of the year, is the instant most tests
// share.
const JEVDateTime kChristmas = JEVDateTime::fromFields(2002, 12, 25, 13, 45, 1);

}  // namespace

TEST(DateFormat, BuiltInFormats)
{
    REQUIRE_ZONE("UTC");
    EXPECT_EQ(str(formatDateTime(kChristmas, longDateFormat(), false, JEVDecimal())), "Wednesday, December 25, 2002");
    EXPECT_EQ(str(formatDateTime(kChristmas, shortTimeFormat(), false, JEVDecimal())), "1:45 PM");
    EXPECT_EQ(str(formatDateTime(kChristmas, httpDateFormat(), false, JEVDecimal())), "Wed, 25 Dec 2002 13:45:01 GMT");
}

TEST(DateFormat, RepeatedRequestsGiveTheTextOfTheirOwnInstantAndFormat)
{
    REQUIRE_ZONE("UTC");
    const JEVDateTime nextSecond = JEVDateTime::fromFields(2002, 12, 25, 13, 45, 2);
    // Identical and different instants and patterns alternate, so each result must come from its
    // own inputs and not from the request before it.
    const struct { const JEVDateTime* value; const char* pattern; const char* shown; } cases[] = {
        { &kChristmas, "{hh}:{0m}:{0s}", "13:45:01" },
        { &kChristmas, "{hh}:{0m}:{0s}", "13:45:01" },
        { &nextSecond, "{hh}:{0m}:{0s}", "13:45:02" },
        { &nextSecond, "{0s}:{0m}:{hh}", "02:45:13" },
        { &kChristmas, "{hh}:{0m}:{0s}", "13:45:01" },
        { &kChristmas, "{GMTo} {hh}", "GMT 13" },
        { &kChristmas, "{hh}:{0m}:{0s}", "13:45:01" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(render(*c.value, c.pattern), c.shown);
    }
}

TEST(DateFormat, EveryTokenAndItsPadding)
{
    REQUIRE_ZONE("UTC");
    // Year 800, 7 January at 00:05:09 exercises zero padding, the midnight hour and a two-digit
    // year of 00.
    const JEVDateTime early = JEVDateTime::fromFields(800, 1, 7, 0, 5, 9);
    // The twelve-hour h shows 12 for both hour 0 and hour 12, while hh shows 00 and 12; unknown
    // names such as "hH" and "x" stay in the output as their raw token text.
    const struct { const JEVDateTime& value; const char* pattern; const char* expected; } cases[] = {
        { kChristmas, "{h}|{0h}|{hh}|{m}|{0m}|{s}|{0s}|{AMPM}", "1|01|13|45|45|1|01|PM" },
        { kChristmas, "{MN}|{AMN}|{M}|{0M}|{D}|{0D}|{YYYY}|{YY}", "December|Dec|12|12|25|25|2002|02" },
        { kChristmas, "{DW}|{ADW}|{#DW}|{DY}|{0DY}|{WY}|{0WY}|{JD}", "Wednesday|Wed|4|359|359|52|52|2452633" },
        { early, "{h}|{0h}|{hh}|{AMPM}|{YYYY}|{YY}|{0DY}|{0WY}|{0M}|{0D}|{m}|{0m}", "12|12|00|AM|800|00|007|01|01|07|5|05" },
        { JEVDateTime::fromFields(2002, 2, 14, 12, 5, 0), "{h} {hh} {AMPM} {0DY}", "12 12 PM 045" },
        { kChristmas, "no tokens at all", "no tokens at all" },
        { kChristmas, "", "" },
        { kChristmas, "\x01h\x01m\x01", "1m\x01" },  // adjacent tokens must not share a delimiter
        { kChristmas, "{hH}{x}\x01", "\x01hH\x01\x01x\x01\x01" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(render(c.value, c.pattern), c.expected);
    }
}

// Offsets are cut toward zero to a half hour, so 5.25 gives +0500 and -0.25 gives GMT; zero and an
// empty text both give GMT.
TEST(DateFormat, OffsetTextKeepsOnlyHalfHours)
{
    const struct { const char* offset; const char* text; } cases[] = {
        { "5.5", "+0530" }, { "-3", "-0300" }, { "10", "+1000" }, { "0", "GMT" }, { "-0.25", "GMT" },
        { "5.25", "+0500" }, { "-3.5", "-0330" }, { "+2", "+0200" }, { "", "GMT" }, { "12", "+1200" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(str(gmtOffsetText(JEVDecimal(c.offset))), c.text);
    }
}

TEST(DateFormat, OffsetZeroOnAMachineFiveHoursWest)
{
    REQUIRE_ZONE("EST5EDT");
    // Applying offset 0 on a machine at -0500 moves 13:45 forward five hours to 18:45 and shows
    // GMT.
    EXPECT_EQ(render(kChristmas, "{hh}:{0m} {GMTo}", true, "0"), "18:45 GMT");
    EXPECT_EQ(render(kChristmas, "{hh}:{0m} {GMTo}"), "13:45 -0500") << "no offset: as it is";
    // An offset text without digits behaves like no offset even when applying is asked for.
    EXPECT_EQ(render(kChristmas, "{hh}:{0m} {GMTo}", true, ""), "13:45 -0500") << "an offset without digits";
}

TEST(DateFormat, OffsetsOnAGmtMachine)
{
    REQUIRE_ZONE("UTC");
    EXPECT_EQ(render(kChristmas, "{hh}:{0m} {GMTo}", true, "-3.5"), "10:15 -0330");
    // The time moves by the full 5.25 hours, 13:45 to 19:00, while the offset text keeps only
    // +0500.
    EXPECT_EQ(render(kChristmas, "{hh}:{0m} {GMTo}", true, "5.25"), "19:00 +0500");
    EXPECT_EQ(render(kChristmas, "{hh}:{0m} {GMTo}"), "13:45 GMT");
    const JEVDateTime lateNight = JEVDateTime::fromFields(2002, 12, 31, 22, 0, 0);
    // Three hours after 22:00 on 31 December crosses into 2003, so day, weekday, day of year and
    // year all roll over.
    EXPECT_EQ(render(lateNight, "{D} {DW} {DY} {YYYY} {JD}", true, "3"), "1 Wednesday 1 2003 2452639");
}

TEST(DateFormat, HalfHourZoneKeepsItsWholeHours)
{
    REQUIRE_ZONE("IST-5:30");
    // The zone lies five and a half hours east, but the whole-hour count is 5 and the text drops
    // the half hour.
    EXPECT_EQ(localZoneOffsetHours(), 5);
    EXPECT_EQ(render(kChristmas, "{GMTo}"), "+0500");
}

TEST(DateComponents, EveryComponentOfAJulianDate)
{
    const JEVJulianDate christmas = JEVJulianDate::fromFields(12, 25, 2002, 13, 45, 1);
    // One entry per component, in the order of DateComponent's values.
    const char* expected[kDateComponentCount] = { "December", "Dec", "12", "12", "25", "25", "Wednesday", "Wed", "4",
        "2002", "02", "52", "52", "359", "359", "2452633", "December 25, 2002", "1", "01", "13", "45", "01", "PM",
        "13:45:01", "th" };
    for (uint32_t i = 0; i < kDateComponentCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(componentText(christmas, DateComponent(i))), expected[i]);
    }
    const JEVJulianDate midnight = JEVJulianDate::fromFields(1, 2, 2000, 0, 0, 0);
    EXPECT_EQ(str(componentText(midnight, DateComponent::MilitaryHour)), "00");
    EXPECT_EQ(str(componentText(midnight, DateComponent::Hour)), "12");
    EXPECT_EQ(str(componentText(midnight, DateComponent::AmPm)), "AM");
    EXPECT_EQ(str(componentText(midnight, DateComponent::Time)), "00:00:00");
    // 1 January 2000 was a Saturday: the Sunday after it starts week 2.
    EXPECT_EQ(str(componentText(midnight, DateComponent::WeekOfYear)), "2");
    // The padded week of year follows its own count, giving 01 where the plain week is 2.
    EXPECT_EQ(str(componentText(midnight, DateComponent::PaddedWeekOfYear)), "01");
    // 2 January is day 2, padded to three digits.
    EXPECT_EQ(str(componentText(midnight, DateComponent::PaddedDayOfYear)), "002");
}

TEST(DateComponents, DaySuffixes)
{
    // 11, 12 and 13 take "th" even though they end in 1, 2 and 3.
    const struct { uint32_t day; const char* suffix; } cases[] = {
        { 1, "st" }, { 2, "nd" }, { 3, "rd" }, { 4, "th" }, { 11, "th" }, { 12, "th" }, { 13, "th" },
        { 21, "st" }, { 22, "nd" }, { 23, "rd" }, { 30, "th" }, { 31, "st" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(componentText(JEVJulianDate::fromFields(1, c.day, 2003, 0, 0, 0), DateComponent::DaySuffix)),
            c.suffix) << c.day;
}
