// What every test shares: module text as std::string, module text printed as text by
// GoogleTest, and a fresh folder per test (temporary_folder.h).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "foundation/byte_buffer.h"
#include "foundation/string.h"
#include "support/temporary_folder.h"

inline std::string str(const JEVString& s) { return std::string(s.text(), s.length()); }
inline std::string str(const JEVByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

inline void PrintTo(const JEVString& s, std::ostream* out) { *out << '"' << str(s) << '"'; }
