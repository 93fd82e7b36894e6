/*
 * Checks the calendar arithmetic and the date-time and Julian date types. The long test walks
 * every day from 1600 to 2400 and compares day numbers, the conversion back, weekday, day of year,
 * leap years and formatted text with std::chrono. The rest pin single values, including rollover
 * of out-of-range fields, second arithmetic across midnight, compact text and the fraction a
 * Julian date holds.
 */
#include "datetime/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "datetime/date_format.h"
#include "foundation/decimal.h"
#include "support/test_support.h"

namespace {


// 1 January 1970 begins astronomical Julian Date 2440587.5.
constexpr uint32_t kDayNumberOfUnixEpoch = 2440587;

}  // namespace

TEST(Calendar, AgreesWithTheCivilCalendarFrom1600To2400)
{
    using namespace std::chrono;
    const sys_days first = year_month_day { year { 1600 }, January, day { 1 } };
    const sys_days last = year_month_day { year { 2400 }, December, day { 31 } };
    // The tokens make the output read like "2002-12-25 Wed 359", matching the snprintf pattern
    // below.
    const JEVString format = dateToken("YYYY").append('-').append(dateToken("0M")).append('-')
        .append(dateToken("0D")).append(' ').append(dateToken("ADW")).append(' ').append(dateToken("0DY"));
    const char* const weekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    for (sys_days d = first; d <= last; d += days { 1 }) {
        const year_month_day ymd(d);
        const uint32_t y = uint32_t(int(ymd.year()));
        const uint32_t m = unsigned(ymd.month());
        const uint32_t dd = unsigned(ymd.day());
        // Days since 1970-01-01 plus the epoch's day number; for 2000-01-01 that is 10957 +
        // 2440587 = 2451544, the value also checked in the reference test.
        const uint32_t expectedDayNumber = uint32_t(d.time_since_epoch().count() + kDayNumberOfUnixEpoch);
        ASSERT_EQ(dayNumberFromDate(m, dd, y), expectedDayNumber) << y << "-" << m << "-" << dd;
        const CalendarDate back = dateFromDayNumber(expectedDayNumber);
        ASSERT_TRUE(back.month == m && back.day == dd && back.year == y) << expectedDayNumber;
        const unsigned weekday = std::chrono::weekday { d }.c_encoding();
        // c_encoding counts Sunday as 0, so the calendar's weekdays run from 1 for Sunday to 7 for
        // Saturday.
        ASSERT_EQ(weekdayOfDayNumber(expectedDayNumber), weekday + 1);
        const uint32_t yearDay = uint32_t((d - sys_days { year_month_day { ymd.year(), January, day { 1 } } }).count() + 1);
        ASSERT_EQ(dayOfYear(m, dd, y), yearDay);
        // Every year has a 28 February, so the leap-year rule is checked once per year.
        if (m == 2 && dd == 28) {
            ASSERT_EQ(isLeapYear(y), ymd.year().is_leap());
        }

        char expected[32];
        // %03u pads the day of year to three digits, as the 0DY token does, e.g. 7 becomes "007".
        std::snprintf(expected, sizeof expected, "%u-%02u-%02u %s %03u", y, m, dd, weekdays[weekday], yearDay);
        // Noon keeps the instant away from either midnight; false with an empty decimal leaves the
        // time unshifted.
        ASSERT_EQ(str(formatDateTime(JEVDateTime::fromFields(y, m, dd, 12, 0, 0), format, false, JEVDecimal())),
            expected);
    }
}

TEST(Calendar, ReferenceDaysAndMonths)
{
    EXPECT_EQ(dayNumberFromDate(1, 1, 2000), 2451544u);
    EXPECT_EQ(dayNumberFromDate(12, 25, 2002), 2452633u);
    EXPECT_EQ(weekdayOfDayNumber(2451544), 7u);
    // 2000 is divisible by 400 and so is a leap year, putting 29 February between the two days;
    // 1900 is divisible by 100 but not 400 and is not.
    EXPECT_EQ(dayNumberFromDate(3, 1, 2000) - dayNumberFromDate(2, 28, 2000), 2u);
    EXPECT_EQ(dayNumberFromDate(3, 1, 1900) - dayNumberFromDate(2, 28, 1900), 1u);
    EXPECT_EQ(dayOfYear(12, 31, 2000), 366u);
    EXPECT_EQ(simpleWeekOfYear(366), 53u);
    EXPECT_EQ(daysInMonth(2, 2000), 29u);
    EXPECT_EQ(daysInMonth(2, 1900), 28u);
    // Months outside 1 to 12 give zero days rather than a length.
    EXPECT_EQ(daysInMonth(13, 2000), 0u);
    EXPECT_EQ(daysInMonth(0, 2000), 0u);
    EXPECT_EQ(hour12(0), 12u);
    EXPECT_EQ(hour12(12), 12u);
    EXPECT_EQ(hour12(13), 1u);
    // 13:45:01 is 49501 seconds, which must split back into the same three fields.
    const ClockTime t = splitSecondsOfDay(secondsOfDay(13, 45, 1));
    EXPECT_TRUE(t.hour == 13 && t.minute == 45 && t.second == 1);
}

TEST(JEVDateTime, MovesBySecondsAcrossDays)
{
    JEVDateTime late = JEVDateTime::fromFields(2002, 12, 25, 23, 30, 0);
    // 23:30 is 84600 seconds; adding 90000 gives 174600, two whole days plus 1800 seconds, so 25
    // December (2452633) becomes 27 December at 00:30.
    late.addSeconds(90000);
    EXPECT_EQ(late.dayNumber(), 2452635u);
    EXPECT_EQ(late.secondsOfDay(), 1800u);

    JEVDateTime early = JEVDateTime::fromFields(2002, 12, 25, 0, 0, 30);
    // Sixty seconds back from 00:00:30 crosses midnight to 23:59:30 of the day before, which is
    // 86370 seconds.
    early.subtractSeconds(60);
    EXPECT_EQ(early.dayNumber(), 2452632u);
    EXPECT_EQ(early.secondsOfDay(), 86370u);
    early.subtractSeconds(86400 * 3);
    EXPECT_EQ(early.dayNumber(), 2452629u);
}

TEST(JEVDateTime, CompactTextRoundTrips)
{
    // Compact text is year, month, day, hour, minute and second with no separators.
    EXPECT_EQ(str(JEVDateTime::fromCompactText("20021225134501").toCompactText()), "20021225134501");
    // The year is written without padding, so year 800 gives 13 characters instead of 14.
    EXPECT_EQ(str(JEVDateTime::fromFields(800, 3, 5, 9, 7, 3).toCompactText()), "8000305090703");
    const JEVDateTime odd = JEVDateTime::fromCompactText("20021325000000");  // month 13
    // The out-of-range month rolls into January of the next year.
    EXPECT_EQ(odd.year(), 2003u);
    EXPECT_EQ(odd.month(), 1u);
    // Day 0 of March falls back to the last day of February, the 28th in 2003.
    const JEVDateTime zeroDay = JEVDateTime::fromCompactText("20030300000000");
    EXPECT_EQ(zeroDay.month(), 2u);
    EXPECT_EQ(zeroDay.day(), 28u);
    // Empty or malformed text must be taken without a crash; the results are not checked.
    JEVDateTime::fromCompactText("");
    JEVDateTime::fromCompactText("x");
}

TEST(JEVJulianDate, WholeSecondTimesSurviveTheFraction)
{
    const JEVJulianDate noon = JEVJulianDate::fromFields(12, 25, 2002, 12, 0, 0);
    // The value is the day number plus the elapsed fraction of the day, so noon adds .5.
    EXPECT_EQ(str(noon.value().toText()), "2452633.5");
    EXPECT_EQ(noon.fields().hour, 12u);
    EXPECT_EQ(noon.fields().minute, 0u);
    // Every second of one day must survive the trip into the decimal fraction and back without
    // landing on a neighbouring second.
    for (uint32_t s = 0; s < 86400; s += 1) {
        const JEVJulianDate date = JEVJulianDate::fromFields(1, 1, 2000, s / 3600, (s / 60) % 60, s % 60);
        const auto& f = date.fields();
        ASSERT_EQ(secondsOfDay(f.hour, f.minute, f.second), s);
    }
    // A fraction just below 1 must give 23:59:59 of the same day rather than rounding up into the
    // next.
    const JEVJulianDate almost = JEVJulianDate::fromDecimal(JEVDecimal("2452633.99999999"));
    EXPECT_EQ(almost.fields().hour, 23u);
    EXPECT_EQ(almost.fields().second, 59u);
    EXPECT_EQ(almost.dayNumber(), 2452633u);
}
