/*
 * Fills a 250-word table from Park-Miller steps and forces a diagonal of set bits into it. Each
 * output XORs the current word with the word 103 places ahead and stores the result back in place.
 */
#include "foundation/random.h"

#include "foundation/identifier.h"

namespace {
constexpr uint32_t kModulus = 2147483647;  // 2^31 - 1
constexpr uint32_t kMultiplier = 16807;
constexpr uint32_t kQuotient = 127773;     // kModulus / kMultiplier
constexpr uint32_t kRemainder = 2836;      // kModulus % kMultiplier
constexpr uint32_t kLag = 103;
}  // namespace

JEVRandomGenerator::JEVRandomGenerator()
{
    const JEVString now = clockSeedText();
    setSeed(identifierKey(now.bytes(), now.length(), IdentifierCaseInsensitive));
}

uint32_t JEVRandomGenerator::parkMillerStep(uint32_t seed)
{
    // Below 127774 the plain product fits: 16807 * 127773 = 2147480811, which is still under the
    // modulus.
    if (seed <= kQuotient)
        return (kMultiplier * seed) % kModulus;
    int32_t t = int32_t(kMultiplier * (seed % kQuotient)) - int32_t(kRemainder * (seed / kQuotient));
    if (t <= 0)
        t += int32_t(kModulus);
    return uint32_t(t);
}

void JEVRandomGenerator::setSeed(uint32_t seed)
{
    seed_ = seed;
    position_ = 0;
    for (uint32_t& word : table_)
        word = lcgNext();
    // Park-Miller values stay below 2^31, so the top bit comes from a further draw and is set in
    // about half of the words.
    for (uint32_t& word : table_)
        if (lcgNext() > 0x40000000)
            word |= 0x80000000;
    // One diagonal bit in each of 32 words (indexes 3, 10, ..., 220) keeps them independent.
    for (uint32_t bit = 0; bit < 32; ++bit) {
        uint32_t& word = table_[7 * bit + 3];
        // For bit 31 the mask keeps only the lowest bit, so table_[220] becomes exactly 1.
        word = (word & (0xFFFFFFFFu >> bit)) | (0x80000000u >> bit);
    }
}

uint32_t JEVRandomGenerator::next()
{
    // The partner is 103 places ahead, wrapping at 250, so position 200 pairs with 53.
    const uint32_t partner = position_ < kTableSize - kLag ? position_ + kLag : position_ - (kTableSize - kLag);
    table_[position_] ^= table_[partner];
    const uint32_t result = table_[position_];
    if (++position_ == kTableSize)
        position_ = 0;
    return result;
}

ModuleRandom& moduleRandom()
{
    static ModuleRandom instance;
    return instance;
}

namespace {
// Built while the library loads, so it is seeded from the load time.
const ModuleRandom& kModuleRandomAtLoad = moduleRandom();
}
