// The host callbacks and the buffers that cross them: input text with its counted terminating 0,
// output buffers whose size word starts at their capacity, and the single retry after "MBtS".
#pragma once

#include <algorithm>
#include <cstdint>

#include <jev/abi.h>
#include "foundation/byte_buffer.h"
#include "foundation/string.h"

namespace hostbuffer {

// Input text goes to the host with its terminating 0; the size word counts it.
struct Input {
    explicit Input(const JEVString& input) : text(input), size(input.length() + 1) { }
    // It keeps a reference: a temporary would be gone before the host reads it.
    Input(JEVString&&) = delete;
    uint8_t* bytes() { return const_cast<uint8_t*>(text.bytes()); }
    void reset() { size = text.length() + 1; }

    const JEVString& text;
    uint32_t size;
};

// A module-owned buffer the host writes into; its size word starts at the capacity. Short
// answers (most names, values and flags) land on the stack: only the value read out of it, or a
// buffer regrown for a long answer, is allocated.
class Output {
public:
    explicit Output(uint32_t capacity) : size(capacity), capacity_(capacity)
    {
        data_ = capacity <= sizeof small_ ? small_ : large_.resize(capacity, 0);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    uint8_t* data() { return data_; }
    uint32_t capacity() const { return capacity_; }
    // The host answered "MBtS" and wrote the capacity it needs: take exactly that.
    void regrow()
    {
        large_ = JEVByteBuffer();
        capacity_ = size;
        data_ = capacity_ <= sizeof small_ ? small_ : large_.resize(capacity_, 0);
    }
    // The value is exactly `size` bytes; a size beyond the buffer is never read.
    JEVString value() const { return JEVString(data_, std::min(size, capacity_)); }

    uint32_t size;

private:
    uint32_t capacity_;
    uint8_t small_[64];
    JEVByteBuffer large_;
    uint8_t* data_;
};

// One call of the host's callback; the trailing buffers are optional.
inline ResultCode callHost(HostContext& host, Selector selector, uint8_t* first, uint32_t* firstSize,
    uint8_t* second = nullptr, uint32_t* secondSize = nullptr, uint32_t* extra = nullptr)
{
    return host.callback(host.hostData, selector, first, firstSize, second, secondSize, extra);
}

// One call of the database callback on a handle; a host without databases fails every call.
inline ResultCode callDatabase(HostContext& host, Selector selector, uint32_t* handle, uint8_t* first = nullptr,
    uint32_t* firstSize = nullptr, uint8_t* second = nullptr, uint32_t* secondSize = nullptr, uint32_t* extra = nullptr)
{
    if (host.databaseCallback == nullptr)
        return result::kUnknownFailure;
    return host.databaseCallback(host.hostData, selector, handle, first, firstSize, second, secondSize, extra);
}

// Runs `attempt` once more after an "MBtS" answer, with the buffers regrown; the second
// answer is final, so a second "MBtS" is a failure like any other.
template <class Attempt, class Regrow>
ResultCode retryOnce(Attempt attempt, Regrow regrow)
{
    const ResultCode answer = attempt();
    if (answer != result::kBufferTooSmall)
        return answer;
    regrow();
    return attempt();
}

template <class Attempt, class Regrow>
bool withRetry(Attempt attempt, Regrow regrow)
{
    return retryOnce(attempt, regrow) == result::kSuccess;
}

}  // namespace hostbuffer
