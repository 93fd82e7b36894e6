/*
 * Checks JEVArray's growth through at, insertion with an index beyond the end and with a value
 * taken from the array itself, the release callback on clear and on destruction, and that
 * shrinking, regrowing and copying give fresh, independent elements.
 */
#include "foundation/array.h"

#include <gtest/gtest.h>

#include "foundation/string.h"

TEST(JEVArray, AtGrowsTheArrayWithEmptyElements)
{
    JEVArray<JEVString> strings;
    strings.at(5) = "last";
    ASSERT_EQ(strings.count(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(strings[i].length(), 0u);
    EXPECT_TRUE(strings[5] == "last");
}

TEST(JEVArray, InsertAtCutsTheIndexAndMovesLaterElementsUp)
{
    JEVArray<uint32_t> numbers;
    numbers.at(0) = 1;
    numbers.at(1) = 2;
    // insertAt takes the value first and the index second; index 99 is past the count of 2, so the
    // value 3 lands at index 2, and the next call puts 0 at the front.
    numbers.insertAt(3, 99);
    numbers.insertAt(0, 0);
    ASSERT_EQ(numbers.count(), 4u);
    const uint32_t expected[] = { 0, 1, 2, 3 };
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(numbers[i], expected[i]);

    JEVArray<JEVString> strings;
    strings.at(0) = "a";
    // The value is an element of the same array, and both slots end up holding "a".
    strings.insertAt(strings[0], 0);  // an element of the array itself
    EXPECT_TRUE(strings[0] == "a" && strings[1] == "a");
}

TEST(JEVArray, ClearHandsEveryElementToTheReleaseCallbackInOrder)
{
    static std::vector<uint32_t> released;
    released.clear();
    {
        // The callback receives a pointer to each element as it is released.
        JEVArray<uint32_t> numbers([](uint32_t* element) { released.push_back(*element); });
        for (uint32_t i = 0; i < 3; ++i)
            numbers.at(i) = 10 + i;
        numbers.clear();
        EXPECT_EQ(numbers.count(), 0u);
        numbers.at(0) = 7;
    }  // the destructor clears too
    // clear releases 10, 11 and 12 in index order, and the destructor then releases the 7 stored
    // afterwards.
    EXPECT_EQ(released, (std::vector<uint32_t> { 10, 11, 12, 7 }));
}

TEST(JEVArray, ShrinkingAndRegrowingGivesFreshElements)
{
    JEVArray<JEVString> strings;
    strings.at(2) = "c";
    strings.resize(1);
    strings.resize(3);
    // The element dropped by resize(1) does not come back; regrowing gives empty text.
    EXPECT_EQ(strings[2].length(), 0u);
    JEVArray<JEVString> copy(strings);
    copy.at(0) = "changed";
    // The copy has its own elements, so changing it leaves the original unchanged.
    EXPECT_EQ(strings[0].length(), 0u);
}
