// A day number with the exact fraction of the day elapsed, as used by tag parameters, cookie
// expiry and file links. Calendar fields are worked out once, on first need.
#pragma once

#include <cstdint>

#include "foundation/decimal.h"

class JEVJulianDate {
public:
    struct Fields {
        uint32_t month;
        uint32_t day;
        uint32_t year;
        uint32_t hour;
        uint32_t minute;
        uint32_t second;
    };

    JEVJulianDate() = default;
    static JEVJulianDate now();
    static JEVJulianDate fromFields(uint32_t month, uint32_t day, uint32_t year, uint32_t hour, uint32_t minute,
        uint32_t second);
    static JEVJulianDate fromDecimal(const JEVDecimal& value);

    uint32_t dayNumber() const { return dayNumber_; }
    JEVDecimal value() const { return value_; }
    // The calendar fields; the time of day is taken to the nearest second, so every
    // whole-second time survives the trip through the fraction.
    const Fields& fields() const;

private:
    uint32_t dayNumber_ = 0;
    JEVDecimal value_ { 0 };
    mutable bool decomposed_ = false;
    mutable Fields fields_ {};
};
