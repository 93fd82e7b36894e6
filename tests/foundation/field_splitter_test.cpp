/*
 * Checks how JEVFieldSplitter cuts text at each occurrence of a separator, optionally ignoring
 * case, and what field() returns past the last field.
 */
#include "foundation/field_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Builds each field from its text pointer and its length, so a field stops at its own end rather
// than at the end of the whole text.
std::vector<std::string> fieldsOf(const JEVFieldSplitter& splitter)
{
    std::vector<std::string> fields;
    for (uint32_t i = 0; i < splitter.count(); ++i)
        fields.emplace_back(splitter.field(i).text(), splitter.field(i).length());
    return fields;
}
}  // namespace

TEST(JEVFieldSplitter, SplitsAtEverySeparator)
{
    // Empty text or an empty separator gives no fields, and a separator at either end gives an
    // empty field. Matches do not overlap: in "a:::b" the first "::" is taken and ":b" remains.
    const struct { const char* text; const char* separator; uint32_t flags; std::vector<std::string> fields; } cases[] = {
        { "a,b,,c", ",", 0, { "a", "b", "", "c" } },
        { "a,", ",", 0, { "a", "" } },
        { ",a", ",", 0, { "", "a" } },
        { "abc", ",", 0, { "abc" } },
        { "", ",", 0, {} },
        { "abc", "", 0, {} },
        { "x::y", "::", 0, { "x", "y" } },
        { "xABy", "ab", CaseInsensitive, { "x", "y" } },
        { "xABy", "ab", 0, { "xABy" } },
        { "a:::b", "::", 0, { "a", ":b" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + c.separator);
        EXPECT_EQ(fieldsOf(JEVFieldSplitter(c.text, c.separator, c.flags)), c.fields);
    }
}

TEST(JEVFieldSplitter, FieldsPastTheEndAreEmpty)
{
    const JEVFieldSplitter splitter("a,b", ",");
    EXPECT_EQ(splitter.field(2).length(), 0u);
    EXPECT_EQ(JEVFieldSplitter("", ",").field(0).length(), 0u);
}
