// A growable block of raw bytes: the storage behind strings and the transfer buffers
// exchanged with the host.
#pragma once

#include <cstdint>

#include "foundation/object.h"

class JEVByteBuffer : public JEVObject {
public:
    enum ResizeFlags : uint32_t { ZeroFill = 1, KeepContents = 2 };

    JEVByteBuffer() = default;
    JEVByteBuffer(uint32_t size, uint32_t flags);
    JEVByteBuffer(const JEVByteBuffer& other);
    JEVByteBuffer& operator=(const JEVByteBuffer& other) { return assign(other); }
    ~JEVByteBuffer() override;

    JEVByteBuffer& assign(const JEVByteBuffer& other);

    // Grows the block to at least `size` bytes (never shrinks it) and returns the data.
    uint8_t* resize(uint32_t size, uint32_t flags);

    uint32_t size() const { return size_; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint8_t byteAt(uint32_t index) const { return data_[index]; }
    uint8_t* pointerAt(uint32_t index) { return data_ + index; }

protected:
    // Adopts a block that is not the buffer's to free (it lives as long as the buffer, or
    // longer); growing moves the bytes to a block of the buffer's own.
    JEVByteBuffer(uint8_t* fixedBlock, uint32_t size)
        : data_(fixedBlock), size_(size), allocated_(size), ownsBlock_(false) { }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    // The block's real size: shrinking only lowers size_, so a later regrowth may reuse it.
    uint32_t allocated_ = 0;
    bool ownsBlock_ = true;
};
