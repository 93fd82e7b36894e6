#include "crypto/sha1.h"

#include "foundation/byte_buffer.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define JEV_SHA1_HARDWARE 1
#endif

#include "crypto/big_endian.h"

namespace {

constexpr uint32_t kInitial[5] = { 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0 };

using BlockFunction = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

inline uint32_t rotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

void portableBlocks(uint32_t state[5], const uint8_t* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[80];
        for (int t = 0; t < 16; ++t)
            w[t] = loadBigEndian(blocks + 4 * t);
        for (int t = 16; t < 80; ++t)
            w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t temp = rotateLeft(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = temp;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#if JEV_SHA1_HARDWARE

// The SHA extensions: four rounds per sha1rnds4, message schedule by sha1msg1/sha1msg2.
__attribute__((target("sha,sse4.1"))) void hardwareBlocks(uint32_t state[5], const uint8_t* blocks, size_t count)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i msg0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)), byteSwap);
        __m128i msg1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16)), byteSwap);
        __m128i msg2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 32)), byteSwap);
        __m128i msg3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 48)), byteSwap);
        __m128i e1;

        // Rounds 0-3
        e0 = _mm_add_epi32(e0, msg0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Rounds 4-7
        e1 = _mm_sha1nexte_epu32(e1, msg1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        msg0 = _mm_sha1msg1_epu32(msg0, msg1);
        // Rounds 8-11
        e0 = _mm_sha1nexte_epu32(e0, msg2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        msg1 = _mm_sha1msg1_epu32(msg1, msg2);
        msg0 = _mm_xor_si128(msg0, msg2);

#define JEV_SHA1_ROUNDS(ea, eb, m0, m1, m2, m3, f)      \
    ea = _mm_sha1nexte_epu32(ea, m3);                  \
    eb = abcd;                                         \
    m0 = _mm_sha1msg2_epu32(m0, m3);                   \
    abcd = _mm_sha1rnds4_epu32(abcd, ea, f);           \
    m2 = _mm_sha1msg1_epu32(m2, m3);                   \
    m1 = _mm_xor_si128(m1, m3);

        JEV_SHA1_ROUNDS(e1, e0, msg0, msg1, msg2, msg3, 0)  // 12-15
        JEV_SHA1_ROUNDS(e0, e1, msg1, msg2, msg3, msg0, 0)  // 16-19
        JEV_SHA1_ROUNDS(e1, e0, msg2, msg3, msg0, msg1, 1)  // 20-23
        JEV_SHA1_ROUNDS(e0, e1, msg3, msg0, msg1, msg2, 1)  // 24-27
        JEV_SHA1_ROUNDS(e1, e0, msg0, msg1, msg2, msg3, 1)  // 28-31
        JEV_SHA1_ROUNDS(e0, e1, msg1, msg2, msg3, msg0, 1)  // 32-35
        JEV_SHA1_ROUNDS(e1, e0, msg2, msg3, msg0, msg1, 1)  // 36-39
        JEV_SHA1_ROUNDS(e0, e1, msg3, msg0, msg1, msg2, 2)  // 40-43
        JEV_SHA1_ROUNDS(e1, e0, msg0, msg1, msg2, msg3, 2)  // 44-47
        JEV_SHA1_ROUNDS(e0, e1, msg1, msg2, msg3, msg0, 2)  // 48-51
        JEV_SHA1_ROUNDS(e1, e0, msg2, msg3, msg0, msg1, 2)  // 52-55
        JEV_SHA1_ROUNDS(e0, e1, msg3, msg0, msg1, msg2, 2)  // 56-59
        JEV_SHA1_ROUNDS(e1, e0, msg0, msg1, msg2, msg3, 3)  // 60-63
        JEV_SHA1_ROUNDS(e0, e1, msg1, msg2, msg3, msg0, 3)  // 64-67
#undef JEV_SHA1_ROUNDS

        // Rounds 68-71
        e1 = _mm_sha1nexte_epu32(e1, msg1);
        e0 = abcd;
        msg2 = _mm_sha1msg2_epu32(msg2, msg1);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        msg3 = _mm_xor_si128(msg3, msg1);
        // Rounds 72-75
        e0 = _mm_sha1nexte_epu32(e0, msg2);
        e1 = abcd;
        msg3 = _mm_sha1msg2_epu32(msg3, msg2);
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
        // Rounds 76-79
        e1 = _mm_sha1nexte_epu32(e1, msg3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);

        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

bool processorHasSha()
{
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9);
    const bool sse41 = c & (1u << 19);
    return sha && ssse3 && sse41;
}

#endif

BlockFunction chooseBlocks()
{
#if JEV_SHA1_HARDWARE
    if (processorHasSha())
        return hardwareBlocks;
#endif
    return portableBlocks;
}

const BlockFunction kBlocks = chooseBlocks();

Sha1Digest digestWith(BlockFunction blocks, const void* message, size_t length)
{
    uint32_t state[5];
    std::memcpy(state, kInitial, sizeof state);
    const auto* bytes = static_cast<const uint8_t*>(message);
    const size_t whole = length / 64;
    blocks(state, bytes, whole);

    // The tail, 0x80, zeros and the bit length fill one or two final blocks.
    uint8_t tail[128] = {};
    const size_t rest = length - whole * 64;
    std::memcpy(tail, bytes + whole * 64, rest);
    tail[rest] = 0x80;
    const size_t tailBlocks = rest + 1 + 8 <= 64 ? 1 : 2;
    const uint64_t bits = uint64_t(length) * 8;
    for (size_t i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    blocks(state, tail, tailBlocks);

    Sha1Digest digest;
    for (int i = 0; i < 5; ++i)
        storeBigEndian(state[i], digest.bytes + 4 * i);
    return digest;
}

}  // namespace

Sha1Digest sha1Digest(const void* message, size_t length) { return digestWith(kBlocks, message, length); }

Sha1Digest sha1DigestPortable(const void* message, size_t length)
{
    return digestWith(portableBlocks, message, length);
}

bool sha1UsesHardware() { return kBlocks != portableBlocks; }

Sha1Digest hmacSha1(const void* key, size_t keyLength, const void* message, size_t length)
{
    constexpr size_t kBlock = 64;
    uint8_t block[kBlock] = {};
    if (keyLength > kBlock) {
        const Sha1Digest shortened = sha1Digest(key, keyLength);
        std::memcpy(block, shortened.bytes, sizeof shortened.bytes);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    JEVByteBuffer inner(uint32_t(kBlock + length), 0);
    for (size_t i = 0; i < kBlock; ++i)
        inner.data()[i] = uint8_t(block[i] ^ 0x36);
    if (length > 0)
        std::memcpy(inner.data() + kBlock, message, length);
    const Sha1Digest innerDigest = sha1Digest(inner.data(), kBlock + length);

    uint8_t outer[kBlock + sizeof innerDigest.bytes];
    for (size_t i = 0; i < kBlock; ++i)
        outer[i] = uint8_t(block[i] ^ 0x5C);
    std::memcpy(outer + kBlock, innerDigest.bytes, sizeof innerDigest.bytes);
    return sha1Digest(outer, sizeof outer);
}
