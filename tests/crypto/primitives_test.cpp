/*
 * Checks the cipher, digest, Base64, CRC-24 and armor routines against fixed expected outputs. Two
 * local helpers carry most tests: hex turns digest and cipher bytes into uppercase text for
 * comparison, and encryptBytes wraps the key schedule and block encryption so a test can encrypt
 * eight bytes in place. The SHA-1 tests also compare the default digest with the portable one over
 * many lengths. The Base64 and armor tests round-trip data, then feed unusual or damaged text to
 * the decoders and check how much comes back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/big_endian.h"
#include "crypto/cast5.h"
#include "crypto/sha1.h"
#include "support/test_support.h"

namespace {

// Each byte becomes two uppercase hex digits, high nibble first, so the result has 2 × length
// characters; for 0x9A the shift gives 9 and the mask gives 10, which reads as 'A', giving "9A".
std::string hex(const uint8_t* bytes, size_t length)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The digest holds 20 bytes, so the text is always 40 characters long.
std::string sha1Hex(const std::string& message) { return hex(sha1Digest(message.data(), message.size()).bytes, 20); }

// Encrypts 8 bytes in place with a 16-byte key.
void encryptBytes(const uint8_t key[16], uint8_t block[8])
{
    Cast5Context context;
    // A fresh context is keyed on every call; 128 is the key length in bits, matching the 16 key
    // bytes.
    cast5SetKey(context, key, 128);
    // The block is handled as two big-endian 32-bit halves and stored back the same way, so the
    // expected text does not depend on the host's byte order.
    uint32_t left = loadBigEndian(block);
    uint32_t right = loadBigEndian(block + 4);
    cast5EncryptBlock(context, left, right);
    storeBigEndian(left, block);
    storeBigEndian(right, block + 4);
}


}  // namespace

TEST(Cast5, SingleBlockVector)
{
    const uint8_t key[16] = { 0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78, 0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A };
    uint8_t block[8] = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF };
    encryptBytes(key, block);
    EXPECT_EQ(hex(block, 8), "238B4FE5847E44B2");
}

// Each array serves as the key that encrypts both halves of the other, a million times over; the
// order matters, since a is encrypted under b before the changed a keys the encryption of b.
TEST(Cast5, FullMaintenanceTest)
{
    uint8_t a[16] = { 0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78, 0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A };
    uint8_t b[16];
    std::memcpy(b, a, 16);
    for (int i = 0; i < 1000000; ++i) {
        encryptBytes(b, a);
        encryptBytes(b, a + 8);
        encryptBytes(a, b);
        encryptBytes(a, b + 8);
    }
    EXPECT_EQ(hex(a, 16), "EEA9D0A249FD3BA6B3436FB89D6DCA92");
    EXPECT_EQ(hex(b, 16), "B2C95EB00C31AD7180AC05B8E83D696E");
}

TEST(Sha1, PublishedVectors)
{
    EXPECT_EQ(sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

// Each length from 0 to 300 is hashed by both functions, so inputs cross several 64-byte block
// boundaries and every padding case near them.
TEST(Sha1, HardwareAndPortableAgreeAcrossPaddingBoundaries)
{
    std::string message;
    for (size_t length = 0; length <= 300; ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(hex(sha1Digest(message.data(), length).bytes, 20), hex(sha1DigestPortable(message.data(), length).bytes, 20));
        // The appended byte varies with the length, e.g. 3, then 10, then 17, so the input is not
        // a run of one value; at each check message holds exactly length bytes.
        message += char(length * 7 + 3);
    }
}

TEST(Base64, EncodesInLinesOf76)
{
    EXPECT_EQ(str(base64Encode(reinterpret_cast<const uint8_t*>("abc"), 3)), "YWJj");
    EXPECT_EQ(str(base64Encode(reinterpret_cast<const uint8_t*>("ab"), 2)), "YWI=");
    EXPECT_EQ(str(base64Encode(reinterpret_cast<const uint8_t*>("a"), 1)), "YQ==");
    EXPECT_EQ(str(base64Encode(nullptr, 0)), "");
    // 57 bytes fill exactly one output line of 76 characters (57 / 3 × 4); a 58th byte starts a
    // second line after CRLF, and that single byte encodes as four characters with padding.
    const std::vector<uint8_t> bytes(58, 0xAB);
    EXPECT_EQ(str(base64Encode(bytes.data(), 57)).size(), 76u);
    const std::string two = str(base64Encode(bytes.data(), 58));
    ASSERT_EQ(two.size(), 76u + 2 + 4);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    // The unbroken encoder emits the same 58 bytes with no line break at all.
    EXPECT_EQ(str(base64EncodeUnbroken(bytes.data(), 58)).find('\r'), std::string::npos);
}

TEST(Base64, DecodesAcrossLineBreaksAndKeepsOddBytes)
{
    std::vector<uint8_t> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);
    const JEVString broken = base64Encode(bytes.data(), uint32_t(bytes.size()));
    const JEVByteBuffer decoded = base64Decode(broken);
    ASSERT_EQ(decoded.size(), bytes.size());
    EXPECT_EQ(std::memcmp(decoded.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(base64Decode(base64EncodeUnbroken(bytes.data(), 200)).size(), 200u);

    // In "YW Jj" the first four characters, space included, form one group of three bytes, and the
    // lone 'j' is an incomplete group, which gives the size of 3.
    const JEVByteBuffer spaced = base64Decode("YW Jj");
    EXPECT_EQ(spaced.size(), 3u) << "a space decodes as a zero value";
    // The space stands where 'J' stood in "YWJj", so the middle byte no longer comes out as 'b'.
    EXPECT_NE(spaced.byteAt(1), 'b');
    EXPECT_EQ(base64Decode("YWJjYQ").size(), 3u) << "an incomplete group yields nothing";
    // "YQ==" yields one byte, so a total of 2 means the following full group "YWJj" adds only one
    // byte.
    EXPECT_EQ(base64Decode("YQ==YWJj").size(), 2u) << "after padding, later groups shrink too";
}

TEST(Crc24, OfNothingAndOfText)
{
    // With no input bytes the result is not zero, so even an empty message carries a fixed
    // checksum.
    EXPECT_EQ(crc24(nullptr, 0), 0xB704CEu);
    EXPECT_EQ(crc24(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x21CF02u);
}

TEST(Armor, WritesAndReadsMessages)
{
    JEVByteBuffer bytes(100, 0);
    // Fills the buffer with the bytes 0 to 99.
    for (uint32_t i = 0; i < 100; ++i)
        bytes.pointerAt(i)[0] = uint8_t(i);
    const std::string armored = str(armor(bytes, 1, JEVString()));
    // rfind with start position 0 can only match at the front, so this checks that the text begins
    // with the header line followed by a blank line.
    EXPECT_EQ(armored.rfind("-----BEGIN PGP MESSAGE-----\r\n\r\n", 0), 0u);
    // The 27 characters are the 25-character footer plus its CRLF.
    EXPECT_EQ(armored.substr(armored.size() - 27), "-----END PGP MESSAGE-----\r\n");
    EXPECT_EQ(dearmor(armored.c_str()).size(), 100u);

    std::string versioned = armored;
    // Offset 29 lies just past the 27-character header and its CRLF, so the Version line sits
    // between the header and the blank line.
    versioned.insert(29, "Version: 2.1.12\r\n");
    EXPECT_EQ(dearmor(versioned.c_str()).size(), 100u);
    std::string lower = armored;
    lower.replace(0, 27, "-----begin pgp message-----");
    EXPECT_EQ(dearmor(lower.c_str()).size(), 100u) << "the header ignores case";

    // Each variant differs from the good text in one way and must decode to nothing; the checksum
    // case flips character 40, inside the first Base64 line, between 'A' and 'B' so it always
    // changes.
    const struct { std::string text; const char* why; } rejected[] = {
        { [&] { std::string t = armored; for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.replace(p, 2, "\n"); return t; }(), "LF only" },
        { [&] { std::string t = armored; t.insert(t.find("-----END"), "\r\n"); return t; }(), "empty line before the footer" },
        { [&] { std::string t = armored; t.replace(t.find("-----END"), 12, "-----end pgp"); return t; }(), "footer in small letters" },
        { [&] { std::string t = armored; t[40] = t[40] == 'A' ? 'B' : 'A'; return t; }(), "checksum mismatch" },
        { "no armor at all", "no header" },
    };
    for (const auto& r : rejected)
        EXPECT_EQ(dearmor(r.text.c_str()).size(), 0u) << r.why;
}
