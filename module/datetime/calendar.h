// Calendar arithmetic on day numbers (the astronomical Julian Date at 00:00 of the day, so
// 1 January 2000 is 2451544), proleptic Gregorian for every year, and the date-time value of
// whole seconds built on it.
#pragma once

#include <cstdint>

#include "foundation/string.h"

struct CalendarDate {
    uint32_t month;
    uint32_t day;
    uint32_t year;
};

struct ClockTime {
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

uint32_t dayNumberFromDate(uint32_t month, uint32_t day, uint32_t year);
CalendarDate dateFromDayNumber(uint32_t dayNumber);
// 1 = Sunday .. 7 = Saturday.
uint32_t weekdayOfDayNumber(uint32_t dayNumber);
bool isLeapYear(uint32_t year);
// 28..31; 0 for a month outside 1..12.
uint32_t daysInMonth(uint32_t month, uint32_t year);
uint32_t dayOfYear(uint32_t month, uint32_t day, uint32_t year);
// Days 1..7 are week 1; 31 December is week 53.
uint32_t simpleWeekOfYear(uint32_t dayOfYear);
uint32_t secondsOfDay(uint32_t hour, uint32_t minute, uint32_t second);
ClockTime splitSecondsOfDay(uint32_t seconds);
uint32_t hour12(uint32_t hour);
// Whole hours east of GMT of the machine's standard zone, truncated toward zero.
int32_t localZoneOffsetHours();

class JEVDateTime {
public:
    JEVDateTime() = default;
    static JEVDateTime now();
    static JEVDateTime nowInGmt();
    // The same instant in GMT, by the offset the machine's zone has in force at this local
    // time; by the standard offset when the system cannot tell.
    JEVDateTime localToGmt() const;
    static JEVDateTime fromFields(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
        uint32_t second);
    // Reads year, month, day, hour, minute, second from the end of text such as 20021225134501.
    static JEVDateTime fromCompactText(const JEVString& text);
    JEVString toCompactText() const;

    uint32_t dayNumber() const { return dayNumber_; }
    uint32_t secondsOfDay() const { return secondsOfDay_; }
    uint32_t month() const { return dateFromDayNumber(dayNumber_).month; }
    uint32_t day() const { return dateFromDayNumber(dayNumber_).day; }
    uint32_t year() const { return dateFromDayNumber(dayNumber_).year & 0xFFFF; }
    uint32_t hour() const { return splitSecondsOfDay(secondsOfDay_).hour; }
    uint32_t minute() const { return splitSecondsOfDay(secondsOfDay_).minute; }
    uint32_t second() const { return splitSecondsOfDay(secondsOfDay_).second; }

    void addSeconds(uint32_t seconds);
    void subtractSeconds(uint32_t seconds);

private:
    uint32_t dayNumber_ = 0;
    uint32_t secondsOfDay_ = 0;
};
