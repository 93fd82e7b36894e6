/*
 * Holds a date as a decimal day value alongside its whole day number, built from calendar fields,
 * a decimal or the local clock. fields() turns the day number into a calendar date and the
 * decimal's fraction into a clock time on first use, then keeps the result for later calls.
 */
#include "datetime/julian_date.h"

#include <algorithm>

#include "datetime/calendar.h"
#include "foundation/field_splitter.h"
#include "platform/local_time.h"

namespace {
constexpr int32_t kSecondsPerDay = 86400;
}

JEVJulianDate JEVJulianDate::now()
{
    const platform::LocalTime t = platform::localNow();
    return fromFields(t.month, t.day, t.year, t.hour, t.minute, t.second);
}

JEVJulianDate JEVJulianDate::fromFields(uint32_t month, uint32_t day, uint32_t year, uint32_t hour,
    uint32_t minute, uint32_t second)
{
    JEVJulianDate date;
    date.dayNumber_ = dayNumberFromDate(month, day, year);
    const JEVDecimal fraction
        = JEVDecimal(::secondsOfDay(hour, minute, second)) / JEVDecimal(kSecondsPerDay);
    date.value_ = JEVDecimal(date.dayNumber_) + fraction;
    return date;
}

JEVJulianDate JEVJulianDate::fromDecimal(const JEVDecimal& value)
{
    JEVJulianDate date;
    date.value_ = value;
    date.dayNumber_ = uint32_t(value.toInteger());
    return date;
}

const JEVJulianDate::Fields& JEVJulianDate::fields() const
{
    if (decomposed_)
        return fields_;
    const CalendarDate date = dateFromDayNumber(dayNumber_);
    uint32_t seconds = 0;
    // The fraction is rebuilt from the digits after the point in the decimal's text form.
    const JEVFieldSplitter parts(value_.toText(), ".");
    if (parts.count() > 1) {
        const JEVDecimal dayFraction(JEVString("0.").append(parts.field(1)));
        const JEVDecimal elapsed = dayFraction * JEVDecimal(kSecondsPerDay) + JEVDecimal("0.5");
        // Half a second is added before toInteger, and the result is capped at 86399 so the time
        // never reaches the next day.
        seconds = std::min<uint32_t>(uint32_t(elapsed.toInteger()), kSecondsPerDay - 1);
    }
    const ClockTime time = splitSecondsOfDay(seconds);
    fields_ = Fields { date.month, date.day, date.year, time.hour, time.minute, time.second };
    // From here on, fields() returns the stored fields without recomputing them.
    decomposed_ = true;
    return fields_;
}
