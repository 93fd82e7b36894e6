// 32-bit words in big-endian byte order, as CAST5, SHA-1 and OpenPGP write them.
#pragma once

#include <cstdint>

inline uint32_t loadBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void storeBigEndian(uint32_t word, uint8_t* p)
{
    p[0] = uint8_t(word >> 24);
    p[1] = uint8_t(word >> 16);
    p[2] = uint8_t(word >> 8);
    p[3] = uint8_t(word);
}
