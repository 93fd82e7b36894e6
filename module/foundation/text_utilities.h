// Conversions between numbers and text, and the module's white-space set.
#pragma once

#include <cstdint>

#include "foundation/string.h"

inline constexpr const char* kWhiteSpace = " \t\r\n";

// Reads a signed integer in the given radix: surrounding white space is ignored, a leading
// "-" or "+" is honoured, reading stops at the first byte that is not a digit, and radix 10
// skips "," as a thousands separator. Arithmetic wraps at 32 bits; unreadable text gives 0.
int32_t parseInteger(const JEVString& text, uint32_t radix = 10);
