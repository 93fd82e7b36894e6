// Dates as text: the token formatter for JEVDateTime values, the GMT offset text, and the
// calendar components of a JEVJulianDate. Names are English.
#pragma once

#include <cstdint>

#include "datetime/calendar.h"
#include "datetime/julian_date.h"
#include "foundation/decimal.h"
#include "foundation/string.h"

// A token is 0x01, its name, 0x01; for example dateToken("YYYY").
JEVString dateToken(const char* name);

// Substitutes every token of the format with the value's fields. With `applyOffset` and an
// offset that has digits, the value is first moved from the machine's zone to `offset` hours
// east of GMT, and "GMTo" shows that offset; otherwise it shows the machine's own.
JEVString formatDateTime(const JEVDateTime& value, const JEVString& format, bool applyOffset,
    const JEVDecimal& offset);

// "+0530", "-0300", or "GMT" for no offset; only half-hour fractions keep their minutes.
JEVString gmtOffsetText(const JEVDecimal& offset);

const JEVString& longDateFormat();   // Wednesday, December 25, 2002
const JEVString& shortTimeFormat();  // 1:45 PM
const JEVString& httpDateFormat();   // Wed, 25 Dec 2002 13:45:01 GMT, for a value already in GMT
// A GMT value as an HTTP date.
JEVString httpDate(const JEVDateTime& gmt);

enum class DateComponent : uint32_t {
    LongMonth, ShortMonth, NumericMonth, PaddedNumericMonth, Day, PaddedDay, LongWeekday, ShortWeekday,
    NumericWeekday, LongYear, ShortYear, WeekOfYear, PaddedWeekOfYear, DayOfYear, PaddedDayOfYear,
    JulianDayNumber, Date, Hour, PaddedHour, MilitaryHour, Minute, Second, AmPm, Time, DaySuffix,
};
constexpr uint32_t kDateComponentCount = 25;

JEVString componentText(const JEVJulianDate& value, DateComponent component);
