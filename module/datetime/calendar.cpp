/*
 * Converts Gregorian dates to day numbers with a floating-point formula and back with integer-only
 * arithmetic, and adds weekday, leap-year, day-of-year and clock helpers. JEVDateTime stores only
 * a day number and seconds since midnight, and works out every calendar field from them on each
 * call. addSeconds and subtractSeconds keep the seconds in 0..86399 by carrying into the day
 * number. now, nowInGmt and localToGmt read the machine's clock and zone through the platform
 * layer.
 */
#include "datetime/calendar.h"

#include "foundation/random.h"
#include "foundation/text_utilities.h"
#include "platform/local_time.h"

namespace {
constexpr uint32_t kSecondsPerDay = 86400;
}

uint32_t dayNumberFromDate(uint32_t month, uint32_t day, uint32_t year)
{
    // January and February are counted as months 13 and 14 of the previous year, so that a leap
    // day falls at the end of the counted year.
    if (month == 1 || month == 2) {
        year -= 1;
        month += 12;
    }
    const int64_t a = int64_t(year) / 100;
    // Worked example for 1 January 2000: month 13 of 1999, so a is 19 and b is -13. The terms are
    // 1, -13, 2452653 and 428, giving s = 2453069, and 2453069 - 1524.5 truncates to 2451544.
    const int64_t b = 2 - a + a / 4;
    const double s = double(day) + double(b) + double(int64_t(365.25 * (double(year) + 4716.0)))
        + double(int64_t(30.6001 * double(month + 1)));
    return uint32_t(int64_t(s - 1524.5));
}

// Worked example for 2451544: l starts at 2520114, century is 68, l becomes 36465, i is 99, l
// becomes 337, j is 11, day is 1 and k is 1, which gives month 1 of year 2000. The +68570 makes
// this the exact inverse of dayNumberFromDate.
CalendarDate dateFromDayNumber(uint32_t n)
{
    uint32_t l = n + 68570;
    const uint32_t century = (4 * l) / 146097;
    l = l - (146097 * century + 3) / 4;
    const uint32_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    const uint32_t j = (80 * l) / 2447;
    const uint32_t day = l - (2447 * j) / 80;
    // k is 1 only for j = 11, the January and February case, where it moves the month back by 12
    // and the year forward by one.
    const uint32_t k = j / 11;
    return CalendarDate { j + 2 - 12 * k, day, 100 * (century - 49) + i + k };
}

// Example: 2451544 gives (2451546 % 7) + 1 = 7, Saturday, which is the weekday of 1 January 2000.
uint32_t weekdayOfDayNumber(uint32_t dayNumber) { return (dayNumber + 2) % 7 + 1; }

bool isLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t daysInMonth(uint32_t month, uint32_t year)
{
    static constexpr uint32_t kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

uint32_t dayOfYear(uint32_t month, uint32_t day, uint32_t year)
{
    // The m <= 12 bound stops the loop for a month above 12; daysInMonth would add 0 for those
    // months anyway. Example: 1 March in a leap year gives 1 + 31 + 29 = 61.
    for (uint32_t m = 1; m < month && m <= 12; ++m)
        day += daysInMonth(m, year);
    return day;
}

uint32_t simpleWeekOfYear(uint32_t dayOfYear) { return (dayOfYear - 1) / 7 + 1; }

uint32_t secondsOfDay(uint32_t hour, uint32_t minute, uint32_t second) { return hour * 3600 + minute * 60 + second; }

ClockTime splitSecondsOfDay(uint32_t seconds)
{
    const uint32_t hour = seconds / 3600;
    // The minutes come from what is left after whole hours, and the seconds from the remainder
    // modulo 60.
    return ClockTime { hour, (seconds - hour * 3600) / 60, seconds % 60 };
}

uint32_t hour12(uint32_t hour)
{
    // Hours 13..23 map to 1..11, midnight maps to 12, and 1..12 stay as they are.
    if (hour >= 13)
        return hour - 12;
    return hour == 0 ? 12 : hour;
}

// The platform bias is negated to count east of GMT. Example: a bias of -330 minutes gives 330 /
// 60 = 5.
int32_t localZoneOffsetHours() { return -platform::standardBiasMinutes() / 60; }

JEVDateTime JEVDateTime::now()
{
    const platform::LocalTime t = platform::localNow();
    return fromFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

JEVDateTime JEVDateTime::nowInGmt()
{
    const platform::LocalTime t = platform::gmtNow();
    return fromFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

JEVDateTime JEVDateTime::localToGmt() const
{
    const platform::LocalTime local { year(), month(), day(), hour(), minute(), second() };
    platform::LocalTime gmt;
    if (platform::localToGmt(local, gmt))
        return fromFields(gmt.year, gmt.month, gmt.day, gmt.hour, gmt.minute, gmt.second);
    JEVDateTime moved(*this);
    const int32_t bias = platform::standardBiasMinutes();
    // GMT equals local time plus the bias, and the unsigned add and subtract calls need the sign
    // split off first.
    if (bias >= 0)
        moved.addSeconds(uint32_t(bias) * 60);
    else
        moved.subtractSeconds(uint32_t(-bias) * 60);
    return moved;
}

JEVDateTime JEVDateTime::fromFields(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
    uint32_t second)
{
    JEVDateTime value;
    // Only the low 8 bits of month, day and time fields, and the low 16 bits of the year, reach
    // the arithmetic.
    value.dayNumber_ = dayNumberFromDate(month & 0xFF, day & 0xFF, year & 0xFFFF);
    value.secondsOfDay_ = ::secondsOfDay(hour & 0xFF, minute & 0xFF, second & 0xFF);
    return value;
}

JEVDateTime JEVDateTime::fromCompactText(const JEVString& text)
{
    // Two characters each for second, minute, hour, day and month, from the end; the year is
    // whatever stands in front.
    uint32_t fields[5];
    uint32_t end = text.length();
    for (uint32_t& field : fields) {
        const uint32_t start = end >= 2 ? end - 2 : 0;
        field = uint32_t(parseInteger(text.substring(start, end - start), 10));
        end = start;
    }
    const uint32_t year = uint32_t(parseInteger(text.substring(0, end), 10));
    // fields[0] was read from the end of the text, so it holds the second and fields[4] holds the
    // month.
    return fromFields(year, fields[4], fields[3], fields[2], fields[1], fields[0]);
}

JEVString JEVDateTime::toCompactText() const
{
    // The year is written unpadded and every other field takes two digits, so fromCompactText
    // reads the result back by counting pairs from the end.
    JEVString text = formatUnsigned(year(), 10, 1);
    for (uint32_t field : { month(), day(), hour(), minute(), second() })
        text.append(formatUnsigned(field, 10, 2));
    return text;
}

void JEVDateTime::addSeconds(uint32_t seconds)
{
    dayNumber_ += seconds / kSecondsPerDay;
    secondsOfDay_ += seconds % kSecondsPerDay;
    // Both parts were below 86400 before the add, so a single carry is always enough.
    if (secondsOfDay_ >= kSecondsPerDay) {
        secondsOfDay_ -= kSecondsPerDay;
        ++dayNumber_;
    }
}

void JEVDateTime::subtractSeconds(uint32_t seconds)
{
    dayNumber_ -= seconds / kSecondsPerDay;
    // The arithmetic is signed so that going below midnight can be detected and borrowed from the
    // day number.
    int64_t remaining = int64_t(secondsOfDay_) - int64_t(seconds % kSecondsPerDay);
    if (remaining < 0) {
        remaining += kSecondsPerDay;
        --dayNumber_;
    }
    secondsOfDay_ = uint32_t(remaining);
}

JEVString clockSeedText() { return JEVDateTime::now().toCompactText(); }
