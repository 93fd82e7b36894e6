// A dotted-quad IPv4 address and its canonical text.
#pragma once

#include <cstdint>

#include "foundation/string.h"

class JEVIPv4Address : public JEVObject {
public:
    JEVIPv4Address() = default;
    explicit JEVIPv4Address(const JEVString& text) { parse(text); }

    // True for four dot-separated numbers 0..255 (each read as a real, truncated); on false
    // the previous address and text stay.
    bool parse(const JEVString& text);

    uint32_t address() const { return address_; }  // first octet in the top byte
    const JEVString& text() const { return text_; }

private:
    uint32_t address_ = 0;
    JEVString text_;
};
