#include "foundation/text_utilities.h"

#include <gtest/gtest.h>

TEST(ParseInteger, ReadsUpToTheFirstByteThatIsNoDigit)
{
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
