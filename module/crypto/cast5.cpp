#include "crypto/cast5.h"

#include "crypto/big_endian.h"

namespace {

#include "crypto/cast5_sboxes.inc"

constexpr uint32_t rotateLeft(uint32_t value, uint32_t bits) { return (value << bits) | (value >> ((32 - bits) & 31)); }

constexpr uint8_t byteOf(uint32_t word, int index) { return uint8_t(word >> (24 - 8 * index)); }

// The three round functions of RFC 2144, section 2.2.
inline uint32_t f1(uint32_t d, uint32_t km, uint32_t kr)
{
    const uint32_t i = rotateLeft(km + d, kr);
    return ((kS1[byteOf(i, 0)] ^ kS2[byteOf(i, 1)]) - kS3[byteOf(i, 2)]) + kS4[byteOf(i, 3)];
}
inline uint32_t f2(uint32_t d, uint32_t km, uint32_t kr)
{
    const uint32_t i = rotateLeft(km ^ d, kr);
    return ((kS1[byteOf(i, 0)] - kS2[byteOf(i, 1)]) + kS3[byteOf(i, 2)]) ^ kS4[byteOf(i, 3)];
}
inline uint32_t f3(uint32_t d, uint32_t km, uint32_t kr)
{
    const uint32_t i = rotateLeft(km - d, kr);
    return ((kS1[byteOf(i, 0)] + kS2[byteOf(i, 1)]) ^ kS3[byteOf(i, 2)]) - kS4[byteOf(i, 3)];
}

// The key schedule works on sixteen bytes x0..xF and z0..zF held as four words each.
struct ScheduleState {
    uint32_t x[4];
    uint32_t z[4];

    uint8_t xb(int i) const { return byteOf(x[i / 4], i % 4); }
    uint8_t zb(int i) const { return byteOf(z[i / 4], i % 4); }
};

void stepZ(ScheduleState& s)
{
    s.z[0] = s.x[0] ^ kS5[s.xb(0xD)] ^ kS6[s.xb(0xF)] ^ kS7[s.xb(0xC)] ^ kS8[s.xb(0xE)] ^ kS7[s.xb(0x8)];
    s.z[1] = s.x[2] ^ kS5[s.zb(0x0)] ^ kS6[s.zb(0x2)] ^ kS7[s.zb(0x1)] ^ kS8[s.zb(0x3)] ^ kS8[s.xb(0xA)];
    s.z[2] = s.x[3] ^ kS5[s.zb(0x7)] ^ kS6[s.zb(0x6)] ^ kS7[s.zb(0x5)] ^ kS8[s.zb(0x4)] ^ kS5[s.xb(0x9)];
    s.z[3] = s.x[1] ^ kS5[s.zb(0xA)] ^ kS6[s.zb(0x9)] ^ kS7[s.zb(0xB)] ^ kS8[s.zb(0x8)] ^ kS6[s.xb(0xB)];
}

void stepX(ScheduleState& s)
{
    s.x[0] = s.z[2] ^ kS5[s.zb(0x5)] ^ kS6[s.zb(0x7)] ^ kS7[s.zb(0x4)] ^ kS8[s.zb(0x6)] ^ kS7[s.zb(0x0)];
    s.x[1] = s.z[0] ^ kS5[s.xb(0x0)] ^ kS6[s.xb(0x2)] ^ kS7[s.xb(0x1)] ^ kS8[s.xb(0x3)] ^ kS8[s.zb(0x2)];
    s.x[2] = s.z[1] ^ kS5[s.xb(0x7)] ^ kS6[s.xb(0x6)] ^ kS7[s.xb(0x5)] ^ kS8[s.xb(0x4)] ^ kS5[s.zb(0x1)];
    s.x[3] = s.z[3] ^ kS5[s.xb(0xA)] ^ kS6[s.xb(0x9)] ^ kS7[s.xb(0xB)] ^ kS8[s.xb(0x8)] ^ kS6[s.zb(0x3)];
}

// Four subkeys from one of the four extraction patterns of RFC 2144, section 2.4; each row is
// four bytes of z (or x) for S5..S8 and one more byte for the fifth box.
constexpr uint8_t kRowsA[4][4] = { { 0x8, 0x9, 0x7, 0x6 }, { 0xA, 0xB, 0x5, 0x4 }, { 0xC, 0xD, 0x3, 0x2 }, { 0xE, 0xF, 0x1, 0x0 } };
constexpr uint8_t kRowsB[4][4] = { { 0x3, 0x2, 0xC, 0xD }, { 0x1, 0x0, 0xE, 0xF }, { 0x7, 0x6, 0x8, 0x9 }, { 0x5, 0x4, 0xA, 0xB } };

struct Extraction {
    bool fromZ;
    const uint8_t (*bytes)[4];
    uint8_t extra[4];
};

// K1..K4 from z, K5..K8 from x, K9..K12 from z, K13..K16 from x (and the same again for K17..K32).
constexpr Extraction kExtractions[4] = {
    { true, kRowsA, { 0x2, 0x6, 0x9, 0xC } },
    { false, kRowsB, { 0x8, 0xD, 0x3, 0x7 } },
    { true, kRowsB, { 0x9, 0xC, 0x2, 0x6 } },
    { false, kRowsA, { 0x3, 0x7, 0x8, 0xD } },
};

void extract(const ScheduleState& s, const Extraction& e, uint32_t* out)
{
    auto b = [&](int i) { return e.fromZ ? s.zb(i) : s.xb(i); };
    static const uint32_t* const kFifth[4] = { kS5, kS6, kS7, kS8 };
    for (int k = 0; k < 4; ++k)
        out[k] = kS5[b(e.bytes[k][0])] ^ kS6[b(e.bytes[k][1])] ^ kS7[b(e.bytes[k][2])] ^ kS8[b(e.bytes[k][3])]
            ^ kFifth[k][b(e.extra[k])];
}

}  // namespace

void cast5SetKey(Cast5Context& context, const uint8_t key[16], uint32_t keyBits)
{
    ScheduleState s {};
    for (int i = 0; i < 4; ++i)
        s.x[i] = loadBigEndian(key + 4 * i);
    uint32_t k[32];
    // Two passes of four steps give K1..K16 (masking) and K17..K32 (rotation).
    for (int half = 0; half < 2; ++half) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            if (quarter % 2 == 0)
                stepZ(s);
            else
                stepX(s);
            extract(s, kExtractions[quarter], k + 16 * half + 4 * quarter);
        }
    }
    for (int i = 0; i < 16; ++i) {
        context.masking[i] = k[i];
        context.rotation[i] = uint8_t(k[16 + i] & 31);
    }
    context.keyBits = keyBits;
}

void cast5EncryptBlock(const Cast5Context& c, uint32_t& left, uint32_t& right)
{
    uint32_t l = left;
    uint32_t r = right;
    const uint32_t* km = c.masking;
    const uint8_t* kr = c.rotation;
#define JEV_ROUND(f, i)                        \
    {                                          \
        const uint32_t t = l ^ f(r, km[i], kr[i]); \
        l = r;                                 \
        r = t;                                 \
    }
    JEV_ROUND(f1, 0) JEV_ROUND(f2, 1) JEV_ROUND(f3, 2) JEV_ROUND(f1, 3) JEV_ROUND(f2, 4) JEV_ROUND(f3, 5)
    JEV_ROUND(f1, 6) JEV_ROUND(f2, 7) JEV_ROUND(f3, 8) JEV_ROUND(f1, 9) JEV_ROUND(f2, 10) JEV_ROUND(f3, 11)
    JEV_ROUND(f1, 12) JEV_ROUND(f2, 13) JEV_ROUND(f3, 14) JEV_ROUND(f1, 15)
#undef JEV_ROUND
    // After the sixteenth round the halves are swapped.
    left = r;
    right = l;
}
