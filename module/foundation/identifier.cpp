/*
 * Keys names with a table-driven reflected CRC-32 over their bytes, lower-cased first when the
 * case-insensitive flag is given. The table is built at compile time, so keying needs no setup.
 */
#include "foundation/identifier.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t n = 0; n < 256; ++n) {
        // Each entry is its index put through eight shift steps with the reflected polynomial
        // 0xEDB88320.
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t identifierKey(const uint8_t* bytes, uint32_t length, uint32_t flags)
{
    const bool folded = flags & IdentifierCaseInsensitive;
    uint32_t crc = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = folded ? kLowerCaseTable[bytes[i]] : bytes[i];
        crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// A default identifier has an empty name and the same key as any identifier built from an empty
// name.
JEVIdentifier::JEVIdentifier() : key_(identifierKey(nullptr, 0, 0)) { }

JEVIdentifier::JEVIdentifier(const JEVString& name, uint32_t flags)
    : name_(name), key_(identifierKey(name.bytes(), name.length(), flags))
{
}

JEVIdentifier::JEVIdentifier(const char* name, uint32_t flags) : JEVIdentifier(JEVString(name), flags) { }
