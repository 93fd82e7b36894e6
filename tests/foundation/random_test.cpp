#include "foundation/random.h"

#include <gtest/gtest.h>

#include "foundation/identifier.h"

namespace {

uint32_t referenceStep(uint32_t seed) { return uint32_t(uint64_t(seed) * 16807 % 2147483647); }

// The table setSeed builds, from the plain congruential formula.
void referenceTable(uint32_t seed, uint32_t (&table)[250])
{
    auto step = [&] { return seed = referenceStep(seed); };
    for (uint32_t& word : table)
        word = step();
    for (uint32_t& word : table)
        if (step() > 0x40000000)
            word |= 0x80000000;
    for (uint32_t bit = 0; bit < 32; ++bit)
        table[7 * bit + 3] = (table[7 * bit + 3] & (0xFFFFFFFFu >> bit)) | (0x80000000u >> bit);
}

}  // namespace

TEST(JEVRandomGenerator, ParkMillerStepsMatchTheReference)
{
    EXPECT_EQ(JEVRandomGenerator::parkMillerStep(1), 16807u);
    EXPECT_EQ(JEVRandomGenerator::parkMillerStep(16807), 282475249u);
    EXPECT_EQ(JEVRandomGenerator::parkMillerStep(282475249), 1622650073u);
    for (uint32_t seed : { 0u, 127773u, 127774u, 2147483646u, 4294967295u % 2147483647u, 1043618065u })
        EXPECT_EQ(JEVRandomGenerator::parkMillerStep(seed), referenceStep(seed)) << seed;
}

TEST(JEVRandomGenerator, NextFollowsTheLag103RecurrenceThroughAWrap)
{
    JEVRandomGenerator generator(12345);
    uint32_t table[250];
    referenceTable(12345, table);
    for (uint32_t call = 0; call < 600; ++call) {
        const uint32_t position = call % 250;
        const uint32_t partner = position < 147 ? position + 103 : position - 147;
        table[position] ^= table[partner];
        ASSERT_EQ(generator.next(), table[position]) << "call " << call;
    }
}

TEST(JEVRandomGenerator, SeedZeroLeavesOnlyTheDiagonalWords)
{
    JEVRandomGenerator generator(0);
    EXPECT_EQ(generator.lcgNext(), 0u);
    uint32_t nonZero = 0;
    for (int i = 0; i < 1000; ++i)
        nonZero += generator.next() != 0;
    EXPECT_GT(nonZero, 0u);
}

TEST(JEVRandomGenerator, ClockSeedIsTheKeyOfTheCompactTime)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const JEVString before = clockSeedText();
        JEVRandomGenerator a;
        JEVRandomGenerator b;
        if (!(clockSeedText() == before))
            continue;  // the second turned between the two; try again
        JEVRandomGenerator expected(identifierKey(before.bytes(), before.length(), IdentifierCaseInsensitive));
        for (int i = 0; i < 100; ++i) {
            const uint32_t value = expected.next();
            ASSERT_EQ(a.next(), value);
            ASSERT_EQ(b.next(), value);
        }
        return;
    }
    FAIL() << "the clock never held still for two constructions";
}
