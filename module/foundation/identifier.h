// A name together with a 32-bit key computed from it. Names are told apart by their keys,
// never by their text; most identifiers are keyed on the lower-cased name.
#pragma once

#include <cstdint>

#include "foundation/string.h"

enum IdentifierFlags : uint32_t { IdentifierCaseSensitive = 0, IdentifierCaseInsensitive = 1 };

// The register starts at 0 rather than all-ones, so this is zlib's crc32 continued from
// 0xFFFFFFFF, not the plain CRC-32 of the bytes.
uint32_t identifierKey(const uint8_t* bytes, uint32_t length, uint32_t flags);

class JEVIdentifier : public JEVObject {
public:
    JEVIdentifier();
    explicit JEVIdentifier(const JEVString& name, uint32_t flags = IdentifierCaseInsensitive);
    explicit JEVIdentifier(const char* name, uint32_t flags = IdentifierCaseInsensitive);

    const JEVString& name() const { return name_; }
    uint32_t key() const { return key_; }

    bool operator==(const JEVIdentifier& other) const { return key_ == other.key_; }
    bool operator!=(const JEVIdentifier& other) const { return key_ != other.key_; }

private:
    JEVString name_;
    uint32_t key_;
};

// A name written in the code, as in a table of keywords: "format"_id.
inline JEVIdentifier operator""_id(const char* name, size_t length)
{
    return JEVIdentifier(JEVString(name, uint32_t(length)));
}

