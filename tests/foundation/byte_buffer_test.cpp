/*
 * Checks that JEVByteBuffer keeps its bytes and its block across resizes, and that a copy owns
 * memory separate from its source.
 */
#include "foundation/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(JEVByteBuffer, GrowingWithBothFlagsKeepsBytesAndZeroFills)
{
    JEVByteBuffer buffer(4, 0);
    std::memcpy(buffer.data(), "abcd", 4);
    // With both flags set, the first four bytes survive and the four new ones read as zero.
    buffer.resize(8, JEVByteBuffer::ZeroFill | JEVByteBuffer::KeepContents);
    ASSERT_EQ(buffer.size(), 8u);
    EXPECT_EQ(std::memcmp(buffer.data(), "abcd\0\0\0\0", 8), 0);
}

TEST(JEVByteBuffer, ShrinkingKeepsTheBlockAndCopiesAreIndependent)
{
    JEVByteBuffer buffer(16, JEVByteBuffer::ZeroFill);
    uint8_t* block = buffer.data();
    buffer.resize(4, 0);
    EXPECT_EQ(buffer.size(), 4u);
    EXPECT_EQ(buffer.data(), block);

    JEVByteBuffer copy(buffer);
    copy.pointerAt(0)[0] = 'x';
    EXPECT_EQ(buffer.byteAt(0), 0);
    // Self-assignment must leave the written 'x' in place.
    copy = copy;
    EXPECT_EQ(copy.byteAt(0), 'x');
    EXPECT_EQ(JEVByteBuffer().data(), nullptr);
}
