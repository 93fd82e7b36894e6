/*
 * Implements JEVDecimal arithmetic on base-ten digit arrays and stores each value as a compact
 * encoded string. Every operation decodes digits_ into a sign and a Magnitude, and works digit by
 * digit with schoolbook addition, subtraction, multiplication and long division. It then rounds to
 * the scale and encodes the result again through storeResult. The encoding is built so that
 * comparing two encodings byte by byte as signed values puts the numbers in order, which is all
 * compare does. An empty digits_ marks an invalid value, made by text that cannot be parsed or by
 * an overflow the limits catch.
 */
#include "foundation/decimal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/text_utilities.h"

namespace {

// Room for any intermediate result: operands have at most 100 digits on either side of the
// point, a product at most 400 digits, a scaled dividend at most about 300.
constexpr int kMaxDigits = 512;

// A magnitude as little-endian decimal digits: value = sum digit[i] * 10^(i - fraction).
struct Magnitude {
    // digit[i] is the coefficient of 10^(i - fraction): 12.5 is {5, 2, 1}, with count 3 and
    // fraction 1.
    uint8_t digit[kMaxDigits];
    int count = 0;     // digits in use; digit[count - 1] is non-zero unless count is 0
    int fraction = 0;  // digits after the point

    bool isZero() const { return count == 0; }
    // Power of ten of the leading digit.
    int exponent() const { return count - 1 - fraction; }

    void trim()
    {
        while (count > 0 && digit[count - 1] == 0)
            --count;
    }

    // Multiplies by 10^k, keeping the value's fraction count: appends k zero digits below.
    void shiftUp(int k)
    {
        if (count == 0 || k <= 0)
            return;
        // Moves the digits up k places and zeroes the gap; the caller must keep count + k within
        // kMaxDigits.
        std::memmove(digit + k, digit, size_t(count));
        std::memset(digit, 0, size_t(k));
        count += k;
    }

    // Brings the fraction count to `target` (>= fraction) without changing the value.
    void widenFraction(int target)
    {
        shiftUp(target - fraction);
        fraction = target;
    }

    // Drops fraction digits down to `scale`, rounding half away from zero on the first dropped.
    void roundTo(int scale)
    {
        if (fraction <= scale)
            return;
        const int drop = fraction - scale;
        // up is read before the digits move, because digit[drop - 1] is the first dropped digit.
        // For 1.257 to one place (digits {7,5,2,1}, drop 2) that digit is 5, the remaining digits
        // are {2,1}, and addUnit makes 1.3.
        const bool up = drop <= count && digit[drop - 1] >= 5;
        // When every digit is dropped, the value becomes zero before the rounding unit is added,
        // so 0.05 at scale 1 becomes 0.1, while 0.005 becomes 0.
        if (drop >= count) {
            count = 0;
        } else {
            std::memmove(digit, digit + drop, size_t(count - drop));
            count -= drop;
        }
        fraction = scale;
        if (up)
            addUnit();
        trim();
    }

    void addUnit()
    {
        int i = 0;
        while (i < count && digit[i] == 9)
            digit[i++] = 0;
        // A carry out of the top digit lengthens the number: 999 becomes 1000.
        if (i == count)
            digit[count++] = 0;
        ++digit[i];
    }
};

// Compares two magnitudes with the same fraction count.
int compareAligned(const Magnitude& a, const Magnitude& b)
{
    // Both values are trimmed and share a fraction count, so more digits means a larger value, and
    // only equal counts need a digit scan.
    if (a.count != b.count)
        return a.count < b.count ? -1 : 1;
    for (int i = a.count - 1; i >= 0; --i)
        if (a.digit[i] != b.digit[i])
            return a.digit[i] < b.digit[i] ? -1 : 1;
    return 0;
}

void addAligned(Magnitude& a, const Magnitude& b)
{
    int carry = 0;
    const int n = std::max(a.count, b.count);
    for (int i = 0; i < n; ++i) {
        const int sum = (i < a.count ? a.digit[i] : 0) + (i < b.count ? b.digit[i] : 0) + carry;
        a.digit[i] = uint8_t(sum % 10);
        carry = sum / 10;
    }
    a.count = n;
    // The final carry is at most 1, so it becomes one new top digit.
    if (carry)
        a.digit[a.count++] = 1;
}

// a -= b, for a >= b with the same fraction count.
void subtractAligned(Magnitude& a, const Magnitude& b)
{
    int borrow = 0;
    for (int i = 0; i < a.count; ++i) {
        int d = a.digit[i] - (i < b.count ? b.digit[i] : 0) - borrow;
        // With a >= b no borrow is left past the top digit; trim then drops the zeros a
        // cancellation leaves at the top.
        borrow = d < 0;
        a.digit[i] = uint8_t(d + (borrow ? 10 : 0));
    }
    a.trim();
}

void multiplyInto(const Magnitude& a, const Magnitude& b, Magnitude& product)
{
    // The product has at most the sum of the digit counts, and its fraction count is the sum of
    // the fraction counts: 1.5 × 2.5 is 15 × 25 = 375 with fraction 2, that is 3.75.
    product.count = a.count + b.count;
    product.fraction = a.fraction + b.fraction;
    std::memset(product.digit, 0, size_t(product.count));
    for (int i = 0; i < a.count; ++i) {
        int carry = 0;
        for (int j = 0; j < b.count; ++j) {
            const int t = product.digit[i + j] + a.digit[i] * b.digit[j] + carry;
            product.digit[i + j] = uint8_t(t % 10);
            carry = t / 10;
        }
        // The leftover carry is pushed into higher digits, which earlier rows may already have
        // set.
        for (int k = i + b.count; carry != 0; ++k) {
            const int t = product.digit[k] + carry;
            product.digit[k] = uint8_t(t % 10);
            carry = t / 10;
        }
    }
    product.trim();
}

// Integer long division: quotient = floor(a / b) for whole numbers a and b > 0.
void divideWhole(const Magnitude& a, const Magnitude& b, Magnitude& quotient)
{
    Magnitude remainder;
    quotient.count = a.count;
    quotient.fraction = 0;
    for (int i = a.count - 1; i >= 0; --i) {
        // Each step brings the next digit of a down into the remainder; a zero remainder with a
        // zero digit stays at count 0, so the comparison with b stays valid.
        remainder.shiftUp(1);
        if (remainder.count == 0 && a.digit[i] != 0)
            remainder.count = 1;
        if (remainder.count > 0)
            remainder.digit[0] = a.digit[i];
        remainder.trim();
        uint8_t q = 0;
        // Repeated subtraction finds each quotient digit; it runs at most 9 times, since the
        // remainder is below 10·b.
        while (compareAligned(remainder, b) >= 0) {
            subtractAligned(remainder, b);
            ++q;
        }
        quotient.digit[i] = q;
    }
    quotient.trim();
}

struct Number {
    bool negative = false;
    Magnitude magnitude;
};

// ---- Encoding -------------------------------------------------------------------------------

constexpr char kZero = 'o';
constexpr char kPositive = 'p';
constexpr char kNegative = 'n';

JEVString encode(const Number& n)
{
    const Magnitude& m = n.magnitude;
    if (m.isZero())
        return JEVString(kZero);
    const int sign = n.negative ? -1 : 1;
    const int e = m.exponent();
    char bytes[2 + kMaxDigits / 2];
    uint32_t length = 0;
    // The first byte is the sign letter; the zero letter lies between the other two in ASCII, so
    // compare orders negative, zero and positive.
    bytes[length++] = n.negative ? kNegative : kPositive;
    // The exponent byte is offset by 10 away from zero. Like every later byte, it is negated for a
    // negative number, so larger magnitudes sort lower.
    bytes[length++] = char(sign * (e >= 0 ? e + 10 : e - 10));
    int lowest = 0;
    // Trailing zero digits are not stored, because the exponent alone fixes where the digits sit.
    while (m.digit[lowest] == 0)
        ++lowest;
    for (int i = m.count - 1; i >= lowest; i -= 2) {
        const int a = m.digit[i];
        const int b = i - 1 >= lowest ? m.digit[i - 1] : 0;
        // Each byte carries two digits as (a + 1) * 10 + b, starting at the leading digit. For
        // 12.5 (digits {5, 2, 1}, exponent 1) the bytes are 'p', 11, 22, 60.
        bytes[length++] = char(sign * ((a + 1) * 10 + b));
    }
    return JEVString(bytes, length);
}

Number decode(const JEVString& digits)
{
    Number n;
    if (digits.length() < 2)
        return n;
    n.negative = digits.charAt(0) == kNegative;
    const int sign = n.negative ? -1 : 1;
    const int exponentByte = sign * int8_t(digits.charAt(1));
    // Removes the ±10 offset from the exponent.
    const int e = exponentByte >= 10 ? exponentByte - 10 : exponentByte + 10;
    uint8_t leading[kMaxDigits];
    int count = 0;
    for (uint32_t i = 2; i < digits.length(); ++i) {
        const int pair = sign * int8_t(digits.charAt(i));
        // Every byte gives two digits, so an odd number of digits decodes with one extra trailing
        // zero, which leaves the value unchanged.
        leading[count++] = uint8_t(pair / 10 - 1);
        leading[count++] = uint8_t(pair % 10);
    }
    // The last stored digit sits at power e - (count - 1); below 0 it needs fraction digits.
    Magnitude& m = n.magnitude;
    // For 12.5, e is 1 and the digits are {1,2,5,0}, so the lowest power is -2, giving fraction 2
    // and no padding. For 1200 the lowest power is 2, so two zero digits are added below.
    const int lowestPower = e - (count - 1);
    const int pad = std::max(lowestPower, 0);
    m.fraction = std::max(-lowestPower, 0);
    m.count = count + pad;
    std::memset(m.digit, 0, size_t(pad));
    for (int i = 0; i < count; ++i)
        m.digit[pad + i] = leading[count - 1 - i];
    m.trim();
    return n;
}

// ---- Parsing --------------------------------------------------------------------------------

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Parses text with P and S into its encoding (empty for invalid).
JEVString parse(const JEVString& source, int32_t precision, int32_t scale)
{
    const char* text = source.text();
    const size_t length = std::strlen(text);
    if (length == 0)
        return JEVString();
    // wholeLimit is the number of digits allowed before the point.
    const int wholeLimit = precision - scale;

    size_t i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    Number n;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        n.negative = text[i++] == '-';
    // Leading zeros are skipped, so they neither count toward the whole-digit limit nor become
    // digits.
    while (i < length && text[i] == '0')
        ++i;

    uint8_t whole[kMaxDigits];
    uint8_t fraction[kMaxDigits];
    int wholeCount = 0;
    int fractionCount = 0;
    bool afterPoint = false;
    bool roundUp = false;
    bool roundingDigitSeen = false;
    for (; i < length; ++i) {
        const uint8_t b = uint8_t(text[i]);
        if (b == '.') {
            if (afterPoint)
                return JEVString(kZero);
            afterPoint = true;
        } else if (!isDigit(b)) {
            // Parsing stops at the first character that is neither a digit nor a point; only
            // spaces may follow it.
            break;
        } else if (!afterPoint) {
            if (wholeCount == wholeLimit)
                return JEVString();
            whole[wholeCount++] = uint8_t(b - '0');
        } else if (fractionCount < scale) {
            fraction[fractionCount++] = uint8_t(b - '0');
        } else if (!roundingDigitSeen) {
            roundingDigitSeen = true;
            roundUp = b >= '5';
        }
    }
    while (i < length && text[i] == ' ')
        ++i;
    if (i < length)
        return JEVString();

    Magnitude& m = n.magnitude;
    m.fraction = fractionCount;
    m.count = wholeCount + fractionCount;
    for (int k = 0; k < fractionCount; ++k)
        m.digit[fractionCount - 1 - k] = fraction[k];
    for (int k = 0; k < wholeCount; ++k)
        m.digit[fractionCount + wholeCount - 1 - k] = whole[k];
    m.trim();
    if (roundUp) {
        m.addUnit();
        // Rounding up can carry into a new whole digit. With precision 3 and scale 1, "99.96"
        // becomes 100.0 with exponent 2, which reaches the limit of 2 and is refused.
        if (m.exponent() >= wholeLimit)
            return JEVString();
    }
    return encode(n);
}

// The precision is forced into the range 1 to kMaximumPrecision; the constructor then clamps the
// scale into the range 0 to that precision.
int32_t clampPrecision(int32_t p) { return std::clamp(p, int32_t(1), JEVDecimal::kMaximumPrecision); }

}  // namespace

// ---- Construction and text ------------------------------------------------------------------

JEVDecimal::JEVDecimal() = default;

JEVDecimal::JEVDecimal(const char* text) { assign(JEVString(text)); }

JEVDecimal::JEVDecimal(const JEVString& text) { assign(text); }

// Integers go through their decimal text, so they follow the same parsing limits as any other
// text.
JEVDecimal::JEVDecimal(int32_t value) : JEVDecimal(formatSigned(value, 10, 1)) { }

JEVDecimal::JEVDecimal(uint32_t value) : JEVDecimal(formatUnsigned(value, 10, 1)) { }

JEVDecimal::JEVDecimal(double value)
{
    // Six decimals in the "C" locale, as printf's "%f" gives them.
    char text[400];
    // A double is first written with six decimals, so the scale is applied to that text.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    assign(JEVString(text, uint32_t(written.ptr - text)));
}

JEVDecimal::JEVDecimal(int32_t precision, int32_t scale, const JEVString& text)
    : precision_(clampPrecision(precision)), scale_(std::clamp(scale, int32_t(0), precision_))
{
    assign(text);
}

JEVDecimal& JEVDecimal::assign(const JEVString& text)
{
    digits_ = parse(text, precision_, scale_);
    return *this;
}

JEVString JEVDecimal::toText() const
{
    if (isInvalid())
        return JEVString();
    const Number n = decode(digits_);
    const Magnitude& m = n.magnitude;
    if (m.isZero())
        return JEVString("0");
    char text[kMaxDigits + 8];
    uint32_t length = 0;
    if (n.negative)
        text[length++] = '-';
    // A value below 1 is written as "0." followed by one zero for each missing leading place:
    // 0.05, with exponent -2, gives "0.0" and then "5".
    if (m.exponent() < 0) {
        text[length++] = '0';
        text[length++] = '.';
        for (int k = 0; k < -m.exponent() - 1; ++k)
            text[length++] = '0';
    }
    // Digits from the leading one down to the last non-zero digit, or to the units.
    int lowest = 0;
    // Trailing zero fraction digits are left out; zeros at or above the units are kept, so 1200
    // prints in full.
    while (lowest < m.fraction && m.digit[lowest] == 0)
        ++lowest;
    for (int i = m.count - 1; i >= lowest; --i) {
        if (i == m.fraction - 1 && m.exponent() >= 0)
            text[length++] = '.';
        text[length++] = char('0' + m.digit[i]);
    }
    return JEVString(text, length);
}

int32_t JEVDecimal::toInteger() const { return parseInteger(toText(), 10); }

// ---- Arithmetic -----------------------------------------------------------------------------

namespace {

// Rounds a result to the scale and stores it in `digits`. An overflow the operands' exponents
// already predicted keeps the previous value; one that only a carry produced is invalid.
void storeResult(JEVString& digits, Number& result, int32_t precision, int32_t scale, bool predicted)
{
    result.magnitude.roundTo(scale);
    // The result is stored when it is zero or when its leading digit stays below 10^(precision -
    // scale).
    if (result.magnitude.isZero() || result.magnitude.exponent() < precision - scale)
        digits = encode(result);
    else if (!predicted)
        digits.clear();
}

void align(Magnitude& a, Magnitude& b)
{
    const int fraction = std::max(a.fraction, b.fraction);
    a.widenFraction(fraction);
    b.widenFraction(fraction);
}

}  // namespace

JEVDecimal& JEVDecimal::negate()
{
    if (!isZero())
        digits_ = encode([this] {
            Number n = decode(digits_);
            n.negative = !n.negative;
            return n;
        }());
    return *this;
}

JEVDecimal& JEVDecimal::add(const JEVDecimal& other)
{
    if (other.isZero())
        return *this;
    if (isZero())
        return *this = other;

    Number x = decode(digits_);
    Number y = decode(other.digits_);
    // predicted is true when an operand already has its leading digit at or beyond the whole-digit
    // limit.
    const bool predicted = std::max(x.magnitude.exponent(), y.magnitude.exponent()) >= precision_ - scale_;
    align(x.magnitude, y.magnitude);
    if (x.negative == y.negative) {
        addAligned(x.magnitude, y.magnitude);
    } else if (compareAligned(x.magnitude, y.magnitude) >= 0) {
        subtractAligned(x.magnitude, y.magnitude);
    } else {
        subtractAligned(y.magnitude, x.magnitude);
        x = y;
    }
    storeResult(digits_, x, precision_, scale_, predicted);
    return *this;
}

JEVDecimal& JEVDecimal::subtract(const JEVDecimal& other)
{
    JEVDecimal negated(other);
    // Subtraction adds the negated copy, so it follows the same overflow rules as add.
    return add(negated.negate());
}

JEVDecimal& JEVDecimal::multiply(const JEVDecimal& other)
{
    if (isZero())
        return *this;
    if (other.isZero()) {
        // Multiplying by zero stores the other operand's zero encoding.
        digits_ = other.digits_;
        return *this;
    }
    const Number x = decode(digits_);
    const Number y = decode(other.digits_);
    Number product;
    product.negative = x.negative != y.negative;
    multiplyInto(x.magnitude, y.magnitude, product.magnitude);
    // The leading exponent of a product is the sum of the operands' exponents, or one more, so a
    // sum at or beyond the limit already predicts overflow.
    const bool predicted = x.magnitude.exponent() + y.magnitude.exponent() >= precision_ - scale_;
    storeResult(digits_, product, precision_, scale_, predicted);
    return *this;
}

JEVDecimal& JEVDecimal::divide(const JEVDecimal& other)
{
    if (isZero())
        return *this;
    if (other.isZero()) {
        // Dividing a non-zero value by zero gives 50 nines when the whole-digit limit allows that
        // many digits, and an invalid value otherwise.
        constexpr int kNines = 50;
        if (precision_ - scale_ >= kNines) {
            Number nines;
            nines.magnitude.count = kNines;
            std::memset(nines.magnitude.digit, 9, kNines);
            digits_ = encode(nines);
        } else {
            digits_.clear();
        }
        return *this;
    }
    Number x = decode(digits_);
    Number y = decode(other.digits_);
    // The leading exponent of a quotient is at least the difference of the exponents minus one.
    const bool predicted = x.magnitude.exponent() - y.magnitude.exponent() - 1 >= precision_ - scale_;
    // x / y to scale + 1 fraction digits: X * 10^(Fy + S + 1 - Fx) / Y as whole numbers.
    const int wanted = scale_ + 1;
    // For 1 / 3 at scale 2: wanted is 3 and shift is 3, so 1000 / 3 = 333, read with fraction 3 as
    // 0.333 and rounded to 0.33.
    const int shift = y.magnitude.fraction + wanted - x.magnitude.fraction;
    if (shift >= 0) {
        x.magnitude.shiftUp(shift);
    } else {
        y.magnitude.shiftUp(-shift);
    }
    x.magnitude.fraction = 0;
    y.magnitude.fraction = 0;
    Number quotient;
    quotient.negative = x.negative != y.negative;
    divideWhole(x.magnitude, y.magnitude, quotient.magnitude);
    quotient.magnitude.fraction = wanted;
    storeResult(digits_, quotient, precision_, scale_, predicted);
    return *this;
}

int JEVDecimal::compare(const JEVDecimal& other) const
{
    // Byte by byte as signed values, each encoding followed by its terminating 0.
    const uint32_t n = std::min(digits_.length(), other.digits_.length()) + 1;
    for (uint32_t i = 0; i < n; ++i) {
        const auto a = int8_t(digits_.charAt(i));
        const auto b = int8_t(other.digits_.charAt(i));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// Each operator works on a copy of the left operand, so neither operand changes.
JEVDecimal operator+(const JEVDecimal& a, const JEVDecimal& b) { return JEVDecimal(a).add(b); }
JEVDecimal operator-(const JEVDecimal& a, const JEVDecimal& b) { return JEVDecimal(a).subtract(b); }
JEVDecimal operator*(const JEVDecimal& a, const JEVDecimal& b) { return JEVDecimal(a).multiply(b); }
JEVDecimal operator/(const JEVDecimal& a, const JEVDecimal& b) { return JEVDecimal(a).divide(b); }
