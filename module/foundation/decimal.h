// An exact signed decimal number with at most P significant digits, at most S of them after
// the point (P 38, S 8 unless given). Unreadable text and overflow give the invalid value,
// which prints as empty text and orders below every number.
#pragma once

#include <cstdint>

#include "foundation/string.h"

class JEVDecimal : public JEVObject {
public:
    static constexpr int32_t kDefaultPrecision = 38;
    static constexpr int32_t kDefaultScale = 8;
    static constexpr int32_t kMaximumPrecision = 100;

    JEVDecimal();  // the invalid value
    explicit JEVDecimal(const char* text);
    explicit JEVDecimal(const JEVString& text);
    explicit JEVDecimal(int32_t value);
    explicit JEVDecimal(uint32_t value);
    explicit JEVDecimal(double value);  // its text with six digits after the point
    // Precision 1..100 and scale 0..precision; values outside are brought into range.
    JEVDecimal(int32_t precision, int32_t scale, const JEVString& text);

    JEVDecimal& assign(const JEVString& text);
    JEVString toText() const;
    // The whole part, truncated toward zero; 0 for the invalid value.
    int32_t toInteger() const;

    bool isInvalid() const { return digits_.isEmpty(); }
    bool isZero() const { return digits_.length() <= 1; }
    int32_t precision() const { return precision_; }
    int32_t scale() const { return scale_; }
    // The order-preserving encoding: "o" for zero, else a sign byte, an exponent byte and one
    // byte per pair of digits.
    const JEVString& encoding() const { return digits_; }

    JEVDecimal& negate();
    JEVDecimal& add(const JEVDecimal& other);
    JEVDecimal& subtract(const JEVDecimal& other);
    JEVDecimal& multiply(const JEVDecimal& other);
    // To scale + 1 digits after the point, then rounded; division by zero gives fifty nines
    // where the precision allows them, else the invalid value.
    JEVDecimal& divide(const JEVDecimal& other);

    // Orders by encoding: numerically, with the invalid value below every number.
    int compare(const JEVDecimal& other) const;

private:
    JEVString digits_;
    int32_t precision_ = kDefaultPrecision;
    int32_t scale_ = kDefaultScale;
};

JEVDecimal operator+(const JEVDecimal& a, const JEVDecimal& b);
JEVDecimal operator-(const JEVDecimal& a, const JEVDecimal& b);
JEVDecimal operator*(const JEVDecimal& a, const JEVDecimal& b);
JEVDecimal operator/(const JEVDecimal& a, const JEVDecimal& b);
inline bool operator==(const JEVDecimal& a, const JEVDecimal& b) { return a.compare(b) == 0; }
inline bool operator!=(const JEVDecimal& a, const JEVDecimal& b) { return a.compare(b) != 0; }
inline bool operator<(const JEVDecimal& a, const JEVDecimal& b) { return a.compare(b) < 0; }
inline bool operator>(const JEVDecimal& a, const JEVDecimal& b) { return a.compare(b) > 0; }
inline bool operator<=(const JEVDecimal& a, const JEVDecimal& b) { return a.compare(b) <= 0; }
inline bool operator>=(const JEVDecimal& a, const JEVDecimal& b) { return a.compare(b) >= 0; }
