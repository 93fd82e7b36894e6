#include "foundation/memory.h"

#include <atomic>
#include <cstdlib>

#include "foundation/object.h"

namespace {

// The marker is the last byte of a header as large as the strictest alignment, so that
// blocks stay aligned for atomics and doubles while the marker still sits just in front.
constexpr size_t kHeaderSize = alignof(std::max_align_t);

std::atomic<HostAllocate> hostAllocate { nullptr };
std::atomic<HostRelease> hostRelease { nullptr };

}  // namespace

void installMemoryHooks(HostAllocate allocate, HostRelease release)
{
    if (allocate == nullptr || release == nullptr) {
        hostAllocate.store(nullptr);
        return;
    }
    // The release function is in place before the first host block can exist.
    hostRelease.store(release);
    hostAllocate.store(allocate);
}

void* moduleAllocate(size_t count)
{
    if (count > UINT32_MAX - kHeaderSize)
        throw JEVObject::MemoryAllocationFailure();
    uint8_t* block;
    uint8_t marker;
    if (HostAllocate allocate = hostAllocate.load()) {
        block = static_cast<uint8_t*>(allocate(uint32_t(count + kHeaderSize)));
        if (block == nullptr)
            return nullptr;
        marker = kHostBlockMarker;
    } else {
        block = static_cast<uint8_t*>(std::malloc(count + kHeaderSize));
        if (block == nullptr)
            throw JEVObject::MemoryAllocationFailure();
        marker = kModuleBlockMarker;
    }
    block[kHeaderSize - 1] = marker;
    return block + kHeaderSize;
}

void* moduleAllocateOrThrow(size_t count)
{
    void* block = moduleAllocate(count);
    if (block == nullptr)
        throw JEVObject::MemoryAllocationFailure();
    return block;
}

void moduleRelease(void* memory)
{
    if (memory == nullptr)
        return;
    uint8_t* block = static_cast<uint8_t*>(memory) - kHeaderSize;
    HostRelease release = hostRelease.load();
    if (block[kHeaderSize - 1] == kHostBlockMarker && release != nullptr)
        release(block);
    else
        std::free(block);
}
