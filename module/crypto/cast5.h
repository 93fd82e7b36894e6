// The CAST-128 block cipher (RFC 2144) with 128-bit keys: key schedule and block encryption,
// which is all cipher feedback needs.
#pragma once

#include <cstdint>

struct Cast5Context {
    uint32_t masking[16];
    uint8_t rotation[16];
    uint32_t keyBits = 128;
    uint8_t pad = 0;
};

void cast5SetKey(Cast5Context& context, const uint8_t key[16], uint32_t keyBits = 128);
// Encrypts one block, given and returned as two big-endian words.
void cast5EncryptBlock(const Cast5Context& context, uint32_t& left, uint32_t& right);
