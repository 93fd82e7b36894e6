/*
 * Checks JEVIdentifier keys against fixed values, and how case-insensitive names, the default name
 * and high bytes map to keys.
 */
#include "foundation/identifier.h"

#include <gtest/gtest.h>

TEST(JEVIdentifier, KeysMatchTheReferenceValues)
{
    const struct { const char* name; uint32_t key; } cases[] = {
        { "", 0xFFFFFFFF }, { "a", 0xC54AAE31 }, { "abc", 0x359A672F }, { "123456789", 0xD202D277 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JEVIdentifier(c.name, IdentifierCaseSensitive).key(), c.key);
    }
}

TEST(JEVIdentifier, CaseInsensitiveNamesShareAKeyAndKeepTheirText)
{
    const JEVIdentifier mixed("jevDate");
    const JEVIdentifier upper("JEVDATE");
    // Case-insensitive identifiers compare by key, yet each keeps the exact text it was built
    // from.
    EXPECT_EQ(mixed, upper);
    EXPECT_EQ(mixed, JEVIdentifier("jevdate"));
    EXPECT_TRUE(mixed.name() == "jevDate");
    EXPECT_TRUE(upper.name() == "JEVDATE");
    EXPECT_NE(JEVIdentifier("Date", IdentifierCaseSensitive), JEVIdentifier("Date"));
    // The case-insensitive key of "Date" equals the case-sensitive key of "date", so folding
    // lowers the letters before the key is computed.
    EXPECT_EQ(JEVIdentifier("Date").key(), JEVIdentifier("date", IdentifierCaseSensitive).key());
}

TEST(JEVIdentifier, DefaultEqualsTheEmptyName)
{
    EXPECT_EQ(JEVIdentifier(), JEVIdentifier());
    EXPECT_EQ(JEVIdentifier(), JEVIdentifier(""));
}

TEST(JEVIdentifier, HighBytesPassIntoTheKeyUnchanged)
{
    // Only ASCII letters fold, so 0xC9 and 0xE9 stay distinct bytes.
    EXPECT_EQ(JEVIdentifier("\xC9t\xE9").key(), JEVIdentifier("\xC9T\xE9", IdentifierCaseInsensitive).key());
    EXPECT_NE(JEVIdentifier("\xC9").key(), JEVIdentifier("\xE9").key());
}
