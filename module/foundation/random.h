// The R250 shift-register generator (x[n] = x[n-103] XOR x[n-250]) with its table filled by the
// Park-Miller minimal standard generator. Not for secrets: it is seeded from the clock text.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/string.h"

class JEVRandomGenerator {
public:
    static constexpr uint32_t kTableSize = 250;

    // Seeded from the identifier key of the current local time as compact text, which
    // changes once a second.
    JEVRandomGenerator();
    explicit JEVRandomGenerator(uint32_t seed) { setSeed(seed); }

    void setSeed(uint32_t seed);
    uint32_t next();

    // One Park-Miller step over the seed; the new seed is the result.
    uint32_t lcgNext() { return seed_ = parkMillerStep(seed_); }
    // (16807 * seed) mod (2^31 - 1), by Schrage's method so nothing exceeds 32 bits.
    static uint32_t parkMillerStep(uint32_t seed);

private:
    uint32_t seed_ = 0;
    uint32_t position_ = 0;
    uint32_t table_[kTableSize] = {};
};

// The current local date and time as compact text (20021225134501); provided by the calendar.
JEVString clockSeedText();

// The module-wide generator, seeded when the library loads; draw from it only while holding
// its lock.
struct ModuleRandom {
    std::mutex lock;
    JEVRandomGenerator generator;
};
ModuleRandom& moduleRandom();
