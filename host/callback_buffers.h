// The host's side of the buffer conventions, shared by the general and the database callback:
// input texts count their terminating 0, in/out buffers hold C text within their capacity, and
// an output too small for its value is answered with "MBtS" and the size the value needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <jev/abi.h>

namespace jevhost {

inline std::string inputText(const uint8_t* bytes, const uint32_t* size)
{
    if (bytes == nullptr || size == nullptr || *size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), *size - 1);
}

inline std::string inOutText(const uint8_t* bytes, const uint32_t* size)
{
    if (bytes == nullptr || size == nullptr)
        return {};
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, *size));
}

// Writes a value into an output buffer, or asks for one of the size the value needs.
inline uint32_t give(const std::string& value, uint8_t* buffer, uint32_t* size)
{
    if (size == nullptr)
        return result::kUnknownFailure;
    if (value.size() > *size || (buffer == nullptr && !value.empty())) {
        *size = uint32_t(value.size());
        return result::kBufferTooSmall;
    }
    if (!value.empty())
        std::memcpy(buffer, value.data(), value.size());
    *size = uint32_t(value.size());
    return result::kSuccess;
}

// Answers an in/out operation: the text and its terminating 0 replace the caller's text.
inline uint32_t giveInOut(const std::string& value, uint8_t* buffer, uint32_t* size)
{
    if (buffer == nullptr || size == nullptr)
        return result::kUnknownFailure;
    if (value.size() + 1 > *size) {
        *size = uint32_t(value.size() + 1);
        return result::kBufferTooSmall;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *size = uint32_t(value.size());
    return result::kSuccess;
}

}  // namespace jevhost
