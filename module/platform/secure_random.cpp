/*
 * Fills a buffer from the operating system's secure random source: BCryptGenRandom on Windows,
 * getrandom elsewhere.
 */
#include "platform/secure_random.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#include <cerrno>
#endif

#include <cstdint>

namespace platform {

bool secureRandomBytes(void* buffer, size_t count)
{
#if defined(_WIN32)
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), ULONG(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop advances by what came and
        // retries after a signal.
        const ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        count -= size_t(got);
    }
    return true;
#endif
}

}  // namespace platform
