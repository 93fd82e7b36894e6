/*
 * Implements the byte block behind JEVByteBuffer. It grows by allocating a new block of exactly
 * the requested size, never shrinks, and frees only a block it owns.
 */
#include "foundation/byte_buffer.h"

#include <cstring>

#include "foundation/memory.h"

JEVByteBuffer::JEVByteBuffer(uint32_t size, uint32_t flags) { resize(size, flags); }

JEVByteBuffer::JEVByteBuffer(const JEVByteBuffer& other) : JEVObject(other) { assign(other); }

JEVByteBuffer::~JEVByteBuffer()
{
    if (ownsBlock_)
        moduleRelease(data_);
}

JEVByteBuffer& JEVByteBuffer::assign(const JEVByteBuffer& other)
{
    if (this == &other)
        return *this;
    // Flags 0 skip keeping the old bytes, because the copy overwrites all of them.
    resize(other.size_, 0);
    size_ = other.size_;
    if (size_ != 0)
        std::memcpy(data_, other.data_, size_);
    return *this;
}

uint8_t* JEVByteBuffer::resize(uint32_t size, uint32_t flags)
{
    if (size > allocated_) {
        auto* block = static_cast<uint8_t*>(moduleAllocateOrThrow(size));
        // Without KeepContents the new block starts with no old bytes; ZeroFill clears only the
        // part above the old size.
        const uint32_t kept = (flags & KeepContents) ? size_ : 0;
        if (kept != 0)
            std::memcpy(block, data_, kept);
        if (flags & ZeroFill)
            std::memset(block + size_, 0, size - size_);
        if (ownsBlock_)
            moduleRelease(data_);
        data_ = block;
        allocated_ = size;
        ownsBlock_ = true;
    } else if (size > size_ && (flags & ZeroFill)) {
        std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
    return data_;
}
