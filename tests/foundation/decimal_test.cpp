/*
 * Checks JEVDecimal parsing, printing, encoding, arithmetic, overflow, ordering and conversions,
 * mostly through its text form, where an invalid value prints as an empty string. By default
 * results round half away from zero to eight fractional digits, and at most 30 whole digits fit.
 */
#include "foundation/decimal.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Turns the decimal's text into a std::string so each case compares with a plain string literal.
std::string textOf(const JEVDecimal& d) { return str(d.toText()); }
}  // namespace

TEST(JEVDecimal, ParsesAndPrints)
{
    const std::string nines(30, '9');
    // Empty text and stray characters give an invalid value, but blanks alone, a lone sign or a
    // lone point give zero. "0.1234567849" shows that rounding looks only at the ninth digit: the
    // 4 there rounds down even though the digits after it would push it up.
    const struct { std::string text; std::string printed; } cases[] = {
        { "  -000123.4500  ", "-123.45" },
        { "1.2.3", "0" },                 // a second point gives zero
        { "12-", "" }, { "12abc", "" }, { "", "" }, { "12 x", "" }, { "+-1", "" },
        { "-", "0" }, { ".", "0" }, { "000", "0" }, { "   ", "0" }, { "-0", "0" },
        { nines, nines },
        { "0.123456785", "0.12345679" }, { "0.123456784", "0.12345678" }, { "0.999999995", "1" },
        { "0.000000005", "0.00000001" }, { "0.000000004", "0" }, { "0.1234567849", "0.12345678" },
        { "1230", "1230" }, { "0.5", "0.5" }, { "-12.25", "-12.25" }, { "100", "100" }, { "+7.", "7" },
        { "0.05", "0.05" }, { "1.5", "1.5" }, { "2452633.75", "2452633.75" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(textOf(JEVDecimal(c.text.c_str())), c.printed);
    }
    EXPECT_TRUE(JEVDecimal(("1" + std::string(30, '0')).c_str()).isInvalid()) << "31 whole digits";
    EXPECT_TRUE(JEVDecimal((std::string(30, '9') + ".999999995").c_str()).isInvalid()) << "rounding carries over";
    EXPECT_EQ(textOf(JEVDecimal(nullptr)), "");
}

TEST(JEVDecimal, EncodingsFollowTheLayout)
{
    // Negative and positive values start with different letters, and zero is the single letter "o"
    // with no further bytes.
    const struct { const char* text; std::string encoding; } cases[] = {
        { "123.4", std::string("p") + char(12) + char(22) + char(44) },
        { "-0.05", std::string("n") + char(12) + char(-60) },
        { "1.5", std::string("p") + char(10) + char(25) },
        { "0", "o" },
        { "100", std::string("p") + char(12) + char(20) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(JEVDecimal(c.text).encoding()), c.encoding);
    }
}

TEST(JEVDecimal, ArithmeticRoundsHalfAwayFromZeroToTheScale)
{
    // An invalid operand is passed over by addition but makes products and quotients invalid.
    // 0.00000001 × 0.5 is 0.000000005, which rounds away from zero to 0.00000001 on either sign,
    // and 2 / 3 = 0.666666666… rounds to 0.66666667.
    const struct { const char* a; char op; const char* b; const char* result; } cases[] = {
        { "1", '/', "3", "0.33333333" }, { "2", '/', "3", "0.66666667" }, { "-2", '/', "3", "-0.66666667" },
        { "1", '/', "0", "" }, { "10", '/', "4", "2.5" }, { "1", '/', "86400", "0.00001157" },
        { "0.1", '+', "0.2", "0.3" }, { "1", '-', "1", "0" }, { "-1.5", '+', "0.25", "-1.25" },
        { "5", '-', "7.5", "-2.5" }, { "1.5", '*', "1.5", "2.25" }, { "0.00000001", '*', "0.5", "0.00000001" },
        { "-0.00000001", '*', "0.5", "-0.00000001" }, { "3", '*', "-4", "-12" },
        { "0", '+', "5", "5" }, { "5", '+', "", "5" }, { "", '+', "5", "5" }, { "0", '*', "5", "0" },
        { "5", '*', "", "" }, { "0", '/', "5", "0" }, { "", '/', "5", "" },
        { "2452633", '+', "0.75", "2452633.75" },
        { "12.5", '-', "0", "12.5" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        const JEVDecimal a(c.a), b(c.b);
        const JEVDecimal r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '*' ? a * b : a / b;
        EXPECT_EQ(textOf(r), c.result);
    }
}

TEST(JEVDecimal, OverflowKeepsOrInvalidatesByItsCause)
{
    const JEVDecimal big(std::string(30, '9').c_str());
    EXPECT_TRUE((big + JEVDecimal(1)).isInvalid()) << "a carry alone overflows";
    const JEVDecimal wide(50, 8, JEVString(("1" + std::string(35, '0')).c_str()));
    JEVDecimal x(1);
    x.add(wide);
    EXPECT_EQ(textOf(x), "1") << "the operand's exponent alone shows the overflow";
    // 10^15 squared is 10^30, which needs 31 whole digits, so the product is refused and the left
    // operand keeps its value instead of turning invalid.
    JEVDecimal product(("1" + std::string(15, '0')).c_str());
    product.multiply(JEVDecimal(("1" + std::string(15, '0')).c_str()));
    EXPECT_EQ(textOf(product), "1" + std::string(15, '0'));
    // At precision 60 and scale 8, a division by zero gives fifty nines rather than the invalid
    // result seen at the default precision.
    const JEVDecimal roomy(60, 8, JEVString("1"));
    EXPECT_EQ(textOf(JEVDecimal(roomy).divide(JEVDecimal(0))), std::string(50, '9'));
}

TEST(JEVDecimal, OrdersNumericallyWithInvalidLowest)
{
    // The invalid value sorts below every number, and -1.51 sorts below -1.5 because comparison is
    // numeric, not textual.
    const char* ascending[] = { "", "-1000", "-1.51", "-1.5", "-1", "-0.05", "0", "0.5", "1", "1.5", "10", "123.4" };
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        EXPECT_LT(JEVDecimal(ascending[i]), JEVDecimal(ascending[i + 1]));
        EXPECT_GT(JEVDecimal(ascending[i + 1]), JEVDecimal(ascending[i]));
    }
    EXPECT_EQ(JEVDecimal("1.50"), JEVDecimal("1.5"));
    EXPECT_LE(JEVDecimal(-1), JEVDecimal("-1.0"));
}

TEST(JEVDecimal, ConvertsFromAndToNumbers)
{
    // toInteger truncates toward zero and gives 0 for an invalid value.
    EXPECT_EQ(JEVDecimal("12.99").toInteger(), 12);
    EXPECT_EQ(JEVDecimal("-12.99").toInteger(), -12);
    EXPECT_EQ(JEVDecimal().toInteger(), 0);
    EXPECT_EQ(textOf(JEVDecimal(2.5)), "2.5");
    EXPECT_EQ(textOf(JEVDecimal(1e-7)), "0");
    EXPECT_EQ(textOf(JEVDecimal(int32_t(-2147483647 - 1))), "-2147483648");
    EXPECT_EQ(textOf(JEVDecimal(4294967295u)), "4294967295");
    EXPECT_TRUE(JEVDecimal().isZero());
    EXPECT_FALSE(JEVDecimal("0.00000001").isZero());
    JEVDecimal n("2.5");
    EXPECT_EQ(textOf(n.negate()), "-2.5");
    // Negating zero keeps the single-letter zero encoding, so no negative zero appears.
    JEVDecimal zero(0);
    EXPECT_EQ(str(zero.negate().encoding()), "o");
}

TEST(JEVDecimal, ExplicitPrecisionAndScale)
{
    // The 28 fractional digits are rounded to scale 25: the 26th digit is 6, so the trailing
    // ...2345 becomes ...2346.
    const JEVDecimal database(75, 25, JEVString("0.1234567890123456789012345678"));
    EXPECT_EQ(textOf(database), "0.1234567890123456789012346");
    // Precision 3 with scale 0 rounds 2.5 up to 3, but 1000 has four digits and is invalid. A
    // precision of 500 is clamped to 100, and a negative scale to 0.
    EXPECT_EQ(textOf(JEVDecimal(3, 0, JEVString("2.5"))), "3");
    EXPECT_TRUE(JEVDecimal(3, 0, JEVString("1000")).isInvalid());
    EXPECT_EQ(JEVDecimal(500, -4, JEVString("1")).precision(), 100);
    EXPECT_EQ(JEVDecimal(500, -4, JEVString("1")).scale(), 0);
    JEVDecimal x;
    x.add(database);
    EXPECT_EQ(x.scale(), 25) << "an invalid value takes the other's precision and scale";
}
