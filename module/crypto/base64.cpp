#include "crypto/base64.h"

#include <cstring>

#include "foundation/text_utilities.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kBytesPerLine = 57;

struct DecodeTable {
    uint8_t value[256];
};

constexpr DecodeTable makeDecodeTable()
{
    DecodeTable table {};
    for (int i = 0; i < 64; ++i)
        table.value[uint8_t(kAlphabet[i])] = uint8_t(i);
    return table;
}

constexpr DecodeTable kDecode = makeDecodeTable();

struct ArmorLines {
    const char* header;
    const char* footer;
};

constexpr ArmorLines kArmorLines[] = {
    { "-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----" },
    { "-----BEGIN PGP PUBLIC KEY BLOCK-----", "-----END PGP PUBLIC KEY BLOCK-----" },
    { "-----BEGIN PGP PRIVATE KEY BLOCK-----", "-----END PGP PRIVATE KEY BLOCK-----" },
    { "-----BEGIN PGP SIGNATURE-----", "-----END PGP SIGNATURE-----" },
};

JEVString encode(const uint8_t* bytes, uint32_t length, bool lineBreaks)
{
    const uint32_t groups = (length + 2) / 3;
    const uint32_t breaks = lineBreaks && length > 0 ? (length - 1) / kBytesPerLine : 0;
    JEVString text;
    char* out = reinterpret_cast<char*>(text.beginDirectWrite(groups * 4 + breaks * 2));
    uint32_t at = 0;
    for (uint32_t offset = 0; offset < length; offset += 3) {
        if (lineBreaks && offset != 0 && offset % kBytesPerLine == 0) {
            out[at++] = '\r';
            out[at++] = '\n';
        }
        const uint32_t left = length - offset;
        const uint32_t group = uint32_t(bytes[offset]) << 16 | (left > 1 ? uint32_t(bytes[offset + 1]) << 8 : 0)
            | (left > 2 ? bytes[offset + 2] : 0);
        out[at++] = kAlphabet[(group >> 18) & 63];
        out[at++] = kAlphabet[(group >> 12) & 63];
        out[at++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out[at++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    text.endDirectWrite(at);
    return text;
}

}  // namespace

JEVString base64Encode(const uint8_t* bytes, uint32_t length) { return encode(bytes, length, true); }

JEVString base64Encode(const JEVByteBuffer& bytes) { return encode(bytes.data(), bytes.size(), true); }

JEVString base64EncodeUnbroken(const uint8_t* bytes, uint32_t length) { return encode(bytes, length, false); }

JEVByteBuffer base64Decode(const JEVString& text)
{
    // Room for the most the text can hold, given back at the end.
    JEVByteBuffer out(text.length() / 4 * 3 + 3, 0);
    uint32_t produced = 0;
    auto put = [&](uint8_t byte) { out.pointerAt(produced++)[0] = byte; };
    // Padding, once seen, shortens every later group as well.
    bool thirdPadded = false;
    bool fourthPadded = false;
    const uint8_t* bytes = text.bytes();
    const uint32_t length = text.length();
    uint32_t i = 0;
    while (i < length) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            ++i;
            continue;
        }
        if (length - i < 4)
            break;
        const uint8_t* g = bytes + i;
        thirdPadded |= g[2] == '=';
        fourthPadded |= g[3] == '=';
        const uint32_t group = uint32_t(kDecode.value[g[0]]) << 18 | uint32_t(kDecode.value[g[1]]) << 12
            | uint32_t(kDecode.value[g[2]]) << 6 | kDecode.value[g[3]];
        put(uint8_t(group >> 16));
        if (!thirdPadded) {
            put(uint8_t(group >> 8));
            if (!fourthPadded)
                put(uint8_t(group));
        }
        i += 4;
    }
    out.resize(produced, 0);
    return out;
}

uint32_t crc24(const uint8_t* bytes, uint32_t length)
{
    uint32_t crc = 0xB704CE;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= uint32_t(bytes[i]) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000)
                crc ^= 0x864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

namespace {

JEVString checksumText(const uint8_t* bytes, uint32_t length)
{
    const uint32_t crc = crc24(bytes, length);
    const uint8_t crcBytes[3] = { uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc) };
    return base64Encode(crcBytes, 3);
}

}  // namespace

JEVString armor(const JEVByteBuffer& bytes, int kind, const JEVString& version)
{
    const ArmorLines& lines = kArmorLines[(kind >= 1 && kind <= 4) ? kind - 1 : 0];
    JEVString text(lines.header);
    text.append("\r\n");
    if (!version.isEmpty())
        text.append("Version: ").append(version).append("\r\n");
    text.append("\r\n").append(base64Encode(bytes)).append("\r\n");
    text.append('=').append(checksumText(bytes.data(), bytes.size())).append("\r\n");
    text.append(lines.footer).append("\r\n");
    return text;
}

JEVByteBuffer dearmor(const JEVString& armored)
{
    JEVString text(armored);
    trimWhiteSpace(text);
    uint32_t begin, headerEnd, footer, emptyLine;
    if (!text.find("-----BEGIN PGP", 0, kNoLimit, CaseInsensitive, begin)
        || !text.find("\r\n", begin, kNoLimit, 0, headerEnd) || !text.find("-----END PGP", headerEnd, kNoLimit, 0, footer))
        return JEVByteBuffer();
    // The checksum line, "=" and four characters, stands right before the footer line.
    if (footer < 7 || text.charAt(footer - 7) != '=')
        return JEVByteBuffer();
    const uint32_t checksumAt = footer - 7;
    const JEVString checksum = text.substring(checksumAt + 1, 4);
    if (!text.find("\r\n\r\n", headerEnd, kNoLimit, 0, emptyLine) || emptyLine > checksumAt)
        return JEVByteBuffer();
    JEVByteBuffer bytes = base64Decode(text.substring(emptyLine, checksumAt - emptyLine));
    if (!(checksumText(bytes.data(), bytes.size()) == checksum))
        return JEVByteBuffer();
    return bytes;
}
