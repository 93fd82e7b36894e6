/*
 * Checks the OpenPGP symmetric messages, the short-text cipher and HMAC-SHA1. The message tests
 * check the packet layout of encryptMessage, round trips with block padding, new-format packet
 * headers, and a message written by the gpg tool. The short-text tests check output sizes, a fresh
 * result on each encryption, line breaks inside the text, the wrong key, and that any changed bit
 * or cut tag is refused. The HMAC tests compare against published RFC 2202 digests.
 */
#include "crypto/openpgp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "crypto/base64.h"
#include "crypto/sha1.h"
#include "crypto/short_text.h"
#include "support/test_support.h"

namespace {


// The message bytes inside an armor.
JEVByteBuffer messageBytes(const JEVString& armored) { return dearmor(armored); }

}  // namespace

TEST(OpenPgpMessage, SizesFollowTheLayout)
{
    // The payload is 10 bytes plus the text padded to 8-byte blocks, with an empty text giving 10;
    // for example, 9 characters pad to 16, giving 26.
    const struct { size_t length; uint32_t payload; } cases[] = {
        { 0, 10 }, { 1, 18 }, { 8, 18 }, { 9, 26 }, { 16, 26 }, { 17, 34 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const JEVByteBuffer bytes = messageBytes(encryptMessage(std::string(c.length, 'x').c_str(), "phrase"));
        // The whole message is 22 bytes of fixed framing in front of the payload, whose length
        // sits big-endian at offsets 20 and 21.
        ASSERT_EQ(bytes.size(), 22 + c.payload);
        EXPECT_EQ(bytes.byteAt(0), 0xA8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 2, 3), "PGP");
        EXPECT_EQ(bytes.byteAt(5), 0xC3);
        EXPECT_EQ(bytes.byteAt(8), 3) << "CAST5";
        EXPECT_EQ(bytes.byteAt(19), 0xA5);
        EXPECT_EQ(uint32_t(bytes.byteAt(20)) << 8 | bytes.byteAt(21), c.payload);
    }
}

TEST(OpenPgpMessage, RoundTripsKeepTheirPadSpaces)
{
    // The lengths straddle 8-byte blocks and the 65520 boundary, so both padding and larger
    // payloads are covered.
    for (size_t length : { 0u, 1u, 7u, 8u, 9u, 1000u, 65519u, 65520u, 65521u, 70000u }) {
        SCOPED_TRACE(length);
        std::string text(length, ' ');
        for (size_t i = 0; i < length; ++i)
            text[i] = char('a' + i % 26);
        const JEVString armored = encryptMessage(JEVString(text.data(), uint32_t(text.size())), "correct horse");
        const std::string plain = str(decryptMessage(armored, "correct horse"));
        // Decryption returns the padded text: for example, 9 characters come back with 7 trailing
        // spaces.
        const size_t padded = (length + 7) / 8 * 8;
        EXPECT_EQ(plain, text + std::string(padded - length, ' '));
        // A wrong passphrase yields empty text, not garbled text.
        EXPECT_TRUE(str(decryptMessage(armored, "wrong horse")).empty());
    }
}

TEST(OpenPgpMessage, NewFormatHeadersReadTheSame)
{
    const JEVString armored = encryptMessage(std::string(300, 'n').c_str(), "phrase");
    const JEVByteBuffer old = messageBytes(armored);
    // Marker as a new-format packet, the session-key packet as it is, and the data packet with
    // a two-byte new-format length.
    std::string rebuilt = std::string("\xCA\x03PGP", 5);
    // Copies the 14 bytes from offset 5 up to the old data header, unchanged.
    rebuilt += std::string(reinterpret_cast<const char*>(old.data()) + 5, 14);
    const uint32_t length = uint32_t(old.byteAt(20)) << 8 | old.byteAt(21);
    ASSERT_GE(length, 192u);
    // A two-byte new-format length stores length - 192 as 192 + high byte, then low byte; for 300
    // characters the payload is 314, so encoded is 122 and the bytes are 192 and 122.
    const uint32_t encoded = length - 192;
    rebuilt += char(0xC9);
    rebuilt += char(192 + encoded / 256);
    rebuilt += char(encoded % 256);
    // The old data header took 2 bytes after its tag, so the payload starts at offset 22.
    rebuilt += std::string(reinterpret_cast<const char*>(old.data()) + 22, length);
    JEVByteBuffer bytes(uint32_t(rebuilt.size()), 0);
    std::memcpy(bytes.data(), rebuilt.data(), rebuilt.size());
    // The rebuilt bytes are armored again; decryption must give the same 300 characters plus 4 pad
    // spaces.
    EXPECT_EQ(str(decryptMessage(armor(bytes, 1, JEVString()), "phrase")), std::string(300, 'n') + "    ");
}

TEST(OpenPgpMessage, ReadsWhatGnuPgWrites)
{
    namespace fs = std::filesystem;
    // The process id keeps the gpg home apart from other test runs, and the home is rebuilt empty
    // each time.
    const fs::path home = fs::temp_directory_path() / ("jev-gnupg-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    // Restricts the home to its owner, as gpg expects of its home folder.
    fs::permissions(home, fs::perms::owner_all);
    const fs::path input = home / "plain.txt";
    const fs::path output = home / "message.asc";
    std::ofstream(input) << "The literal text from GnuPG";
    // The options ask gpg for CAST5, SHA-1 key hashing, no compression and the older message
    // format, matching what decryptMessage reads.
    const std::string command = "GNUPGHOME='" + home.string() + "' gpg --batch --quiet --pinentry-mode loopback "
        "--passphrase P --cipher-algo CAST5 --s2k-digest-algo SHA1 --compress-algo none --rfc2440 --s2k-mode 1 "
        "--armor --symmetric --output '" + output.string() + "' '" + input.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "gpg is part of the bootstrap";
    std::ifstream file(output);
    std::stringstream content;
    content << file.rdbuf();
    // GnuPG ends its armor lines with LF alone; the armor reader wants CR LF.
    std::string armored;
    for (char c : content.str())
        armored += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string packets = str(decryptMessage(JEVString(armored.data(), uint32_t(armored.size())), "P"));
    // Only containment is checked, so framing around the literal text in the decrypted bytes does
    // not matter.
    EXPECT_NE(packets.find("The literal text from GnuPG"), std::string::npos);
    EXPECT_TRUE(str(decryptMessage(JEVString(armored.data(), uint32_t(armored.size())), "Q")).empty());
    fs::remove_all(home);
}

TEST(ShortText, SizesFreshnessAndKeys)
{
    const JEVString key("0123456789abcdef");
    // The length grows by one step per 8-byte block of padded text: 1 and 8 characters both give
    // 32, 9 and 16 both give 44.
    const struct { size_t length; size_t characters; } cases[] = {
        { 0, 24 }, { 1, 32 }, { 8, 32 }, { 9, 44 }, { 16, 44 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(encryptShortText(std::string(c.length, 's').c_str(), key).length(), c.characters) << c.length;

    const JEVString first = encryptShortText("hello", key);
    const JEVString second = encryptShortText("hello", key);
    EXPECT_FALSE(first == second) << "fresh prefix bytes every time";
    JEVByteBuffer plain;
    ASSERT_TRUE(decryptShortText(first, key, plain));
    // The decrypted bytes are zero-padded to the block size, so "hello" comes back as 8 bytes.
    EXPECT_EQ(str(plain), std::string("hello\0\0\0", 8));
    std::string broken = str(second);
    broken.insert(8, "\r\n");
    // A CR LF inside the encoded text is skipped on decryption.
    ASSERT_TRUE(decryptShortText(broken.c_str(), key, plain));
    EXPECT_EQ(str(plain).substr(0, 5), "hello");
    EXPECT_FALSE(decryptShortText(first, "fedcba9876543210", plain));
    // Empty input is refused, yet an encrypted empty text decrypts to zero bytes.
    EXPECT_FALSE(decryptShortText("", key, plain));
    ASSERT_TRUE(decryptShortText(encryptShortText("", key), key, plain));
    EXPECT_EQ(plain.size(), 0u);
}

TEST(ShortText, AnyChangedBitIsRefused)
{
    const JEVString key("0123456789abcdef");
    const JEVByteBuffer genuine = base64Decode(encryptShortText("level=01", key));
    JEVByteBuffer plain;
    // Flips each bit of the decoded bytes in turn; every single change must fail the check.
    for (uint32_t bit = 0; bit < genuine.size() * 8; ++bit) {
        JEVByteBuffer forged(genuine);
        forged.data()[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_FALSE(decryptShortText(base64EncodeUnbroken(forged.data(), forged.size()), key, plain)) << "bit " << bit;
    }
    // Cutting 1 to 6 bytes from the end must also be refused.
    for (uint32_t cut = 1; cut <= 6; ++cut)
        EXPECT_FALSE(decryptShortText(base64EncodeUnbroken(genuine.data(), genuine.size() - cut), key, plain))
            << "tag cut by " << cut;
}

TEST(ShortText, TextsWithoutATagAreRefused)
{
    // The form used before texts carried a tag: the cipher text alone.
    const JEVString key("0123456789abcdef");
    const JEVString text("visitor 42");
    // A bare cipher text with no tag must be refused, even under the right key.
    const JEVByteBuffer untagged = cfbEncrypt(key.bytes(), key.length(), text.bytes(), text.length(), 0x00);
    JEVByteBuffer plain;
    EXPECT_FALSE(decryptShortText(base64EncodeUnbroken(untagged.data(), untagged.size()), key, plain));
}

TEST(HmacSha1, Rfc2202Vectors)
{
    const auto hex = [](const Sha1Digest& d) {
        std::string text;
        for (uint8_t b : d.bytes)
            text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        return text;
    };
    const std::string key1(20, '\x0b');
    EXPECT_EQ(hex(hmacSha1(key1.data(), key1.size(), "Hi There", 8)), "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(hex(hmacSha1("Jefe", 4, "what do ya want for nothing?", 28)), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // An 80-byte key is longer than the 64-byte SHA-1 block, so HMAC hashes the key first.
    const std::string key6(80, '\xaa');
    const std::string message6 = "Test Using Larger Than Block-Size Key - Hash Key First";
    EXPECT_EQ(hex(hmacSha1(key6.data(), key6.size(), message6.data(), message6.size())),
        "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}
