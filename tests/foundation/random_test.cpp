/*
 * Checks JEVRandomGenerator against known outputs: the Park–Miller step on its own, the lag-103
 * sequence from seed 12345, the degenerate seed 0, and seeding from the clock.
 */
#include "foundation/random.h"

#include <gtest/gtest.h>

#include <iterator>

#include "foundation/identifier.h"

TEST(JEVRandomGenerator, ParkMillerStepsMatchTheMinimalStandard)
{
    // seed * 16807 mod (2^31 - 1), around Schrage's split points and the modulus.
    const struct { uint32_t seed; uint32_t next; } steps[] = {
        { 0, 0 }, { 1, 16807 }, { 16807, 282475249 }, { 282475249, 1622650073 }, { 127773, 2147480811 },
        { 127774, 13971 }, { 2147483646, 2147466840 }, { 1043618065, 1589873406 },
    };
    // Seed 0 is a fixed point of the step and stays 0.
    for (const auto& step : steps)
        EXPECT_EQ(JEVRandomGenerator::parkMillerStep(step.seed), step.next) << step.seed;
}

TEST(JEVRandomGenerator, NextFollowsTheLag103RecurrenceThroughAWrap)
{
    // Seed 12345: the first words, both sides of the lag's wrap (147) and of the table's (250).
    const struct { uint32_t call; uint32_t value; } expected[] = {
        { 0, 3054506754u }, { 1, 3169379650u }, { 2, 4083060479u }, { 3, 3724104762u }, { 146, 2380238517u },
        { 147, 1616678622u }, { 249, 1884659369u }, { 250, 207482410u }, { 599, 2668058656u },
    };
    JEVRandomGenerator generator(12345);
    size_t next = 0;
    // The loop stops once every expected call has been checked, and the count check after it
    // catches any entry that was never reached.
    for (uint32_t call = 0; call < 600 && next < std::size(expected); ++call) {
        const uint32_t value = generator.next();
        if (call == expected[next].call) {
            EXPECT_EQ(value, expected[next].value) << "call " << call;
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(expected));
}

TEST(JEVRandomGenerator, SeedZeroLeavesOnlyTheDiagonalWords)
{
    JEVRandomGenerator generator(0);
    // With seed 0 the generator's linear step yields 0, yet next() must still produce some nonzero
    // words within 1000 calls.
    EXPECT_EQ(generator.lcgNext(), 0u);
    uint32_t nonZero = 0;
    for (int i = 0; i < 1000; ++i)
        nonZero += generator.next() != 0;
    EXPECT_GT(nonZero, 0u);
}

TEST(JEVRandomGenerator, ClockSeedIsTheKeyOfTheCompactTime)
{
    // Up to three tries, because the clock text may change between the two constructions, and then
    // the expected seed is unknown.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const JEVString before = clockSeedText();
        JEVRandomGenerator a;
        JEVRandomGenerator b;
        if (!(clockSeedText() == before))
            continue;  // the second turned between the two; try again
        // The expected seed is the case-insensitive identifier key of the clock text, so both
        // generators must match it word for word over 100 draws.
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
