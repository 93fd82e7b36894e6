// Bytes from the operating system's secure random source.
#pragma once

#include <cstddef>

namespace platform {

// False when the system cannot supply them.
bool secureRandomBytes(void* buffer, size_t count);

}  // namespace platform
