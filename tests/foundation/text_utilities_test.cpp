/*
 * Checks the free text helpers: integer and real parsing, number formatting, URL and percent
 * encoding, HTML entity encoding and escaping, escape decoding, dotted IPv4 parsing and truncation
 * of doubles. A comma-decimal locale fixture shows that numbers are still read and written with a
 * point.
 */
#include "foundation/text_utilities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ipv4_address.h"
#include "support/test_support.h"

TEST(ParseInteger, ReadsUpToTheFirstByteThatIsNoDigit)
{
    // Leading blanks are skipped, and a sign must touch the digits. In radix 10 commas are passed
    // over, but in radix 16 a comma ends the number. A radix above 36 gives 0, and 4294967297
    // reads as 1, its value modulo 2^32.
    const struct { const char* text; uint32_t radix; int32_t expected; } cases[] = {
        { " 1,234 ", 10, 1234 }, { "-12abc", 10, -12 }, { "+", 10, 0 }, { "", 10, 0 },
        { "ff", 16, 255 }, { "12.5", 10, 12 }, { "+42", 10, 42 }, { "\t-7\r\n", 10, -7 },
        { "z", 36, 35 }, { "12", 37, 0 }, { "102", 2, 2 }, { "4294967297", 10, 1 },
        { "1,2", 16, 1 }, { "- 5", 10, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(c.text, c.radix), c.expected);
    }
}


TEST(NumberText, FormatsInAnyRadixWithPadding)
{
    // Padding fills with zeros up to the width, the sign of a negative number stays outside it,
    // and a radix outside 2 to 36 gives empty text.
    EXPECT_EQ(str(formatUnsigned(255, 16, 4)), "00FF");
    EXPECT_EQ(str(formatUnsigned(0, 10, 0)), "0");
    EXPECT_EQ(str(formatUnsigned(5, 37, 1)), "");
    EXPECT_EQ(str(formatUnsigned(5, 1, 1)), "");
    EXPECT_EQ(str(formatUnsigned(4294967295u, 36, 1)), "1Z141Z3");
    EXPECT_EQ(str(formatSigned(-5, 10, 3)), "-005");
    EXPECT_EQ(str(formatSigned(-2147483647 - 1, 10, 1)), "-2147483648");
    EXPECT_EQ(str(formatFixed(3.14159, 2)), "3.14");
    EXPECT_EQ(str(formatFixed(7, 0)), "   7");
    EXPECT_EQ(str(formatFixed(1e20, 1)), "100000000000000000000.0");
    EXPECT_DOUBLE_EQ(parseReal("  2.5e2xyz"), 250.0);
    EXPECT_EQ(parseReal("abc"), 0.0);
}

TEST(UrlEncode, EncodesTheUnsafeSetAndReservedOnRequest)
{
    // "/" is encoded only with the flag set, while control bytes, high bytes and the marks in the
    // last case pass through unchanged.
    EXPECT_EQ(str(urlEncode("a b/c", false)), "a%20b/c");
    EXPECT_EQ(str(urlEncode("a b/c", true)), "a%20b%2Fc");
    EXPECT_EQ(str(urlEncode("\"#$%&+;<=>?@[\\]^`{|}", false)),
        "%22%23%24%25%26%2B%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D");
    EXPECT_EQ(str(urlEncode("~:\x01\xE9-_.!*'()", false)), "~:\x01\xE9-_.!*'()");
    JEVString text("plain");
    // urlEncodeInPlace reports whether it changed the text.
    EXPECT_FALSE(urlEncodeInPlace(text, true));
    text = "x y";
    EXPECT_TRUE(urlEncodeInPlace(text, false));
    EXPECT_EQ(str(text), "x%20y");
}

TEST(HtmlText, EncodesAndDecodesEntities)
{
    EXPECT_EQ(str(htmlEncode("<a href=\"x\">&'</a>")), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
    EXPECT_EQ(str(htmlEncode("\xE9\x85\xA0\xFF")), "&eacute;&#133;&nbsp;&yuml;");
    EXPECT_EQ(str(htmlDecode("x &lt; y &foo; z")), "x < y &foo; z");
    // Decoding is case-sensitive, leaves numeric references and unknown names alone, and runs only
    // once, so "&amp;lt;" becomes "&lt;" rather than "<".
    EXPECT_EQ(str(htmlDecode("&LT; &#60; &amp;lt; & ;")), "&LT; &#60; &lt; & ;");
    EXPECT_EQ(str(htmlDecode("&eacute;&Eacute;&")), "\xE9\xC9&");
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const JEVString one(&byte, 1);
        // Bytes 0x80 to 0x9F are left out of the round trip because they encode as numeric
        // references, which decoding does not read back.
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(htmlDecode(htmlEncode(one)), one) << b;
        }
    }
}

TEST(DecodeEscapes, ReplacesKnownEscapesOnce)
{
    // An escape needs three decimal digits, so "\065" is byte 65, "A". "\06", "\9" and unknown
    // letters stay as written.
    const struct { const char* text; const char* decoded; } cases[] = {
        { "a\\tb", "a\tb" }, { "\\065", "A" }, { "\\9", "\\9" }, { "\\\\n", "\\n" }, { "x\\", "x\\" },
        { "\\n\\r\\v", "\n\r\v" }, { "\\299", "+" }, { "\\300", "\\300" }, { "\\255", "\xFF" }, { "\\06", "\\06" }, { "\\q", "\\q" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JEVString text(c.text);
        decodeEscapes(text, true);
        EXPECT_EQ(str(text), c.decoded);
    }
    JEVString kept("\\065");
    decodeEscapes(kept, false);
    EXPECT_EQ(str(kept), "\\065");
    EXPECT_EQ(str(concat("a", JEVString("b"))), "ab");
    EXPECT_EQ(str(concat(JEVString("a"), "b")), "ab");
}

TEST(JEVIPv4Address, ParsesDottedQuads)
{
    JEVIPv4Address address("192.168.1.20");
    EXPECT_EQ(address.address(), 0xC0A80114u);
    EXPECT_EQ(str(address.text()), "192.168.1.20");
    EXPECT_EQ(str(JEVIPv4Address("010.1.1.1").text()), "10.1.1.1");
    // A failed parse returns false and keeps the previous address.
    for (const char* bad : { "1.2.3", "1.2.3.256", "1.2.3.4.5", "", "a.b.c.-1" }) {
        SCOPED_TRACE(bad);
        JEVIPv4Address kept("9.9.9.9");
        EXPECT_FALSE(kept.parse(bad));
        EXPECT_EQ(kept.address(), 0x09090909u);
    }
    // The constructor leaves the address at 0 when the text does not parse.
    EXPECT_EQ(JEVIPv4Address("1.2.3").address(), 0u);
}

#include <clocale>
#include <string>

#include "foundation/decimal.h"

// Sets a comma-decimal locale for the process, as some hosts do, and puts "C" back afterwards.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Which locale name exists depends on the platform. With neither available, the test is
        // skipped.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "German_Germany.1252") == nullptr)
            GTEST_SKIP() << "no comma-decimal locale on this machine";
    }
    // Restores the "C" locale so later tests are not affected.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaDecimalLocale, NumbersReadAndWriteWithAPoint)
{
    EXPECT_EQ(parseReal("1.5"), 1.5);
    EXPECT_EQ(parseReal(" -2.25e1x"), -22.5);
    EXPECT_EQ(str(formatFixed(1.5, 2)), "1.50");
    EXPECT_EQ(str(JEVDecimal(2.5).toText()), "2.5");
}

TEST(ParseReal, ReadsTheLeadingNumberAsTheCLibraryDoes)
{
    // Leading blanks are skipped and trailing text is ignored. Text with no number gives 0, and
    // 1e-400 underflows to 0, while 1e400 below gives HUGE_VAL.
    const struct { const char* text; double value; } cases[] = {
        { "  2.5e2xyz", 250.0 }, { "abc", 0.0 }, { "+7", 7.0 }, { "-.5", -0.5 }, { "\t\n3", 3.0 }, { "", 0.0 },
        { "+-1", 0.0 }, { "1e-400", 0.0 }, { "5.", 5.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseReal(c.text), c.value);
    }
    EXPECT_EQ(parseReal("1e400"), HUGE_VAL);
    EXPECT_EQ(parseReal("-inf"), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(parseReal("nan")));
}

TEST(TruncatedInteger, IsDefinedForEveryDouble)
{
    // Truncation goes toward zero. 2^63 lies just outside the int64 range and gives no value,
    // while -2^63 is exactly INT64_MIN.
    EXPECT_EQ(truncatedInteger(-7.9), -7);
    EXPECT_EQ(truncatedInteger(9223372036854774784.0), 9223372036854774784);
    EXPECT_EQ(truncatedInteger(-9223372036854775808.0), INT64_MIN);
    for (double outside : { 9223372036854775808.0, 1e30, -1e30, HUGE_VAL, -HUGE_VAL, std::nan("") })
        EXPECT_FALSE(truncatedInteger(outside).has_value()) << outside;
}

TEST(HtmlEscape, OnlyTheFiveMarkupCharactersChange)
{
    // The apostrophe becomes a numeric reference, and UTF-8 bytes pass through unchanged.
    EXPECT_EQ(str(htmlEscape("<a href=\"x\">Tom & Jerry's</a> \xC3\xA9")),
        "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt; \xC3\xA9");
    // percentEncode encodes "/", each UTF-8 byte and the carriage return, but keeps ~, -, _ and
    // the point.
    EXPECT_EQ(str(percentEncode("a b/\xC3\xA9~-_.\r")), "a%20b%2F%C3%A9~-_.%0D");
}
