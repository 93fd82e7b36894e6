#include "crypto/openpgp.h"

#include <algorithm>
#include <cstring>

#include "crypto/base64.h"
#include "crypto/big_endian.h"
#include "crypto/cast5.h"
#include "crypto/sha1.h"
#include "platform/secure_random.h"

namespace {

constexpr uint32_t kBlock = 8;
constexpr uint32_t kPrefixAndCheck = 10;
constexpr uint8_t kSpacePad = 0x20;
constexpr uint8_t kCipherCast5 = 3;
constexpr uint8_t kS2kSalted = 1;
constexpr uint8_t kHashSha1 = 2;
constexpr uint8_t kTagSessionKey = 3;
constexpr uint8_t kTagEncryptedData = 9;
constexpr uint32_t kTwoByteLengthLimit = 0xFFFF;

// CAST5 over 8 bytes read as two big-endian words.
struct BlockCipher {
    BlockCipher(const uint8_t* key, uint32_t length)
    {
        uint8_t full[16] = {};
        std::memcpy(full, key, std::min<uint32_t>(length, 16));
        cast5SetKey(context, full, 128);
    }

    void encrypt(const uint8_t in[8], uint8_t out[8]) const
    {
        uint32_t left = loadBigEndian(in);
        uint32_t right = loadBigEndian(in + 4);
        cast5EncryptBlock(context, left, right);
        storeBigEndian(left, out);
        storeBigEndian(right, out + 4);
    }

    Cast5Context context;
};

// First 16 bytes of SHA-1(salt + pass phrase): the salted string-to-key.
void deriveKey(const uint8_t salt[8], const JEVString& passPhrase, uint8_t key[16])
{
    JEVByteBuffer input(8 + passPhrase.length(), 0);
    std::memcpy(input.data(), salt, 8);
    if (passPhrase.length() != 0)
        std::memcpy(input.data() + 8, passPhrase.bytes(), passPhrase.length());
    const Sha1Digest digest = sha1Digest(input.data(), input.size());
    std::memcpy(key, digest.bytes, 16);
}

class Reader {
public:
    Reader(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) { }
    bool has(uint32_t count) const { return length_ - at_ >= count; }
    bool atEnd() const { return at_ >= length_; }
    uint8_t byte() { return bytes_[at_++]; }
    uint32_t number(uint32_t size)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < size; ++i)
            value = value << 8 | bytes_[at_++];
        return value;
    }
    const uint8_t* here() const { return bytes_ + at_; }
    void skip(uint32_t count) { at_ += count; }

private:
    const uint8_t* bytes_;
    uint32_t length_;
    uint32_t at_ = 0;
};

struct PacketHeader {
    uint8_t tag;
    uint32_t length;
};

// Old- and new-format packet headers; false where the walk must end.
bool readHeader(Reader& reader, PacketHeader& header)
{
    if (!reader.has(1))
        return false;
    const uint8_t first = reader.byte();
    if (!(first & 0x80))
        return false;
    uint8_t tag;
    if (first & 0x40) {
        tag = first & 0x3F;
        if (!reader.has(1))
            return false;
        const uint8_t lengthByte = reader.byte();
        if (lengthByte < 192) {
            header.length = lengthByte;
        } else if (lengthByte < 224) {
            if (!reader.has(1))
                return false;
            header.length = uint32_t(lengthByte - 192) * 256 + reader.byte() + 192;
        } else if (lengthByte == 255) {
            if (!reader.has(4))
                return false;
            header.length = reader.number(4);
        } else {
            return false;  // partial lengths are not read
        }
    } else {
        tag = (first >> 2) & 0x0F;
        static constexpr uint32_t kSizes[] = { 1, 2, 4, 0 };
        const uint32_t size = kSizes[first & 3];
        if (!reader.has(size))
            return false;
        header.length = reader.number(size);
    }
    header.tag = (tag <= 14 || tag >= 60) ? tag : 0;
    return true;
}

}  // namespace

void randomBytes(uint8_t* buffer, uint32_t count)
{
    if (!platform::secureRandomBytes(buffer, count))
        throw JEVException();
}

JEVByteBuffer cfbEncrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* plain, uint32_t length, uint8_t pad)
{
    const BlockCipher cipher(key, keyLength);
    const uint32_t padded = (length + kBlock - 1) / kBlock * kBlock;
    JEVByteBuffer out(padded + kPrefixAndCheck, 0);
    uint8_t* o = out.data();

    uint8_t prefix[kBlock];
    randomBytes(prefix, kBlock);
    uint8_t feedback[kBlock] = {};
    uint8_t mask[kBlock];
    cipher.encrypt(feedback, mask);
    for (uint32_t i = 0; i < kBlock; ++i)
        o[i] = mask[i] ^ prefix[i];
    cipher.encrypt(o, mask);
    o[8] = mask[0] ^ prefix[6];
    o[9] = mask[1] ^ prefix[7];

    // Resynchronise on the last eight bytes written, then plain CFB over whole blocks, with the
    // feedback kept as two words.
    uint32_t left = loadBigEndian(o + 2);
    uint32_t right = loadBigEndian(o + 6);
    const uint32_t whole = length / kBlock * kBlock;
    uint8_t* c = o + kPrefixAndCheck;
    for (uint32_t offset = 0; offset < padded; offset += kBlock, c += kBlock) {
        cast5EncryptBlock(cipher.context, left, right);
        uint8_t block[kBlock];
        const uint8_t* p = plain + offset;
        if (offset >= whole) {
            for (uint32_t i = 0; i < kBlock; ++i)
                block[i] = offset + i < length ? plain[offset + i] : pad;
            p = block;
        }
        left ^= loadBigEndian(p);
        right ^= loadBigEndian(p + 4);
        storeBigEndian(left, c);
        storeBigEndian(right, c + 4);
    }
    return out;
}

bool cfbDecrypt(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length, JEVByteBuffer& plain)
{
    plain = JEVByteBuffer();
    if (length < kPrefixAndCheck)
        return false;
    const BlockCipher cipher(key, keyLength);
    uint8_t feedback[kBlock] = {};
    uint8_t mask[kBlock];
    cipher.encrypt(feedback, mask);
    uint8_t prefix[kBlock];
    for (uint32_t i = 0; i < kBlock; ++i)
        prefix[i] = mask[i] ^ data[i];
    cipher.encrypt(data, mask);
    if (uint8_t(mask[0] ^ data[8]) != prefix[6] || uint8_t(mask[1] ^ data[9]) != prefix[7])
        return false;

    const uint32_t plainLength = length - kPrefixAndCheck;
    JEVByteBuffer out(plainLength, 0);
    const uint8_t* previous = data + 2;
    for (uint32_t offset = 0; offset < plainLength; offset += kBlock) {
        cipher.encrypt(previous, mask);
        const uint8_t* c = data + kPrefixAndCheck + offset;
        const uint32_t count = std::min(kBlock, plainLength - offset);
        for (uint32_t i = 0; i < count; ++i)
            out.pointerAt(offset + i)[0] = mask[i] ^ c[i];
        previous = c;
    }
    plain = out;
    return true;
}

JEVString encryptMessage(const JEVString& plain, const JEVString& passPhrase)
{
    uint8_t salt[8];
    randomBytes(salt, 8);
    uint8_t key[16];
    deriveKey(salt, passPhrase, key);
    const JEVByteBuffer payload = cfbEncrypt(key, 16, plain.bytes(), plain.length(), kSpacePad);

    // A marker packet, the session-key packet, then the encrypted data with a two-byte length
    // (four bytes for a payload that does not fit in two).
    const bool longLength = payload.size() > kTwoByteLengthLimit;
    const uint32_t headerSize = 22 + (longLength ? 2 : 0);
    JEVByteBuffer message(headerSize + payload.size(), 0);
    uint8_t* m = message.data();
    const uint8_t fixed[11] = { 0xA8, 0x03, 'P', 'G', 'P', 0xC3, 0x0C, 0x04, kCipherCast5, kS2kSalted, kHashSha1 };
    std::memcpy(m, fixed, sizeof fixed);
    std::memcpy(m + 11, salt, 8);
    uint32_t at = 19;
    const uint32_t length = payload.size();
    if (longLength) {
        m[at++] = 0xA6;
        for (int shift = 24; shift >= 0; shift -= 8)
            m[at++] = uint8_t(length >> shift);
    } else {
        m[at++] = 0xA5;
        m[at++] = uint8_t(length >> 8);
        m[at++] = uint8_t(length);
    }
    std::memcpy(m + at, payload.data(), payload.size());
    return armor(message, 1, JEVString());
}

JEVByteBuffer decryptMessage(const JEVString& armored, const JEVString& passPhrase)
{
    const JEVByteBuffer bytes = dearmor(armored);
    if (bytes.size() == 0)
        return JEVByteBuffer();
    Reader reader(bytes.data(), bytes.size());
    bool haveSessionKey = false;
    uint8_t cipherAlgorithm = 0;
    uint8_t key[16] = {};
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    PacketHeader header;
    while (!reader.atEnd() && readHeader(reader, header)) {
        if (header.tag == kTagSessionKey) {
            if (!reader.has(3))
                break;
            reader.skip(1);  // version
            const uint8_t cipher = reader.byte();
            cipherAlgorithm = cipher >= 1 && cipher <= 9 ? cipher : 0;
            const uint8_t s2k = reader.byte();
            uint8_t hash = kHashSha1;
            uint8_t salt[8] = {};
            if (s2k == 1 || s2k == 3) {
                if (!reader.has(9))
                    break;
                const uint8_t h = reader.byte();
                hash = h >= 1 && h <= 7 ? h : kHashSha1;
                std::memcpy(salt, reader.here(), 8);
                reader.skip(8);
            } else if (s2k == 0) {
                if (!reader.has(1))
                    break;
                hash = reader.byte();
            }
            if (s2k != kS2kSalted)
                return JEVByteBuffer();
            haveSessionKey = true;
            std::memset(key, 0, sizeof key);
            if (hash == kHashSha1)
                deriveKey(salt, passPhrase, key);
        } else {
            if (!reader.has(header.length))
                break;
            if (header.tag == kTagEncryptedData) {
                payload = reader.here();
                payloadLength = header.length;
            }
            reader.skip(header.length);
        }
    }
    if (!haveSessionKey || cipherAlgorithm != kCipherCast5 || payload == nullptr)
        return JEVByteBuffer();
    JEVByteBuffer plain;
    cfbDecrypt(key, 16, payload, payloadLength, plain);
    return plain;
}
