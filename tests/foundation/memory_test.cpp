/*
 * Checks that moduleAllocate tags each block with a marker byte just before it, naming the heap
 * the block came from. moduleRelease uses that marker to return the block to the same heap, even
 * if host hooks were installed in between. HookReset removes the hooks when its scope ends, so no
 * test leaks them into another.
 */
#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/string.h"

namespace {

// Number of blocks the host hooks currently hold.
int hostBlocks = 0;
void* JEV_STDCALL countingAllocate(uint32_t count)
{
    ++hostBlocks;
    return std::malloc(count);
}
void JEV_STDCALL countingRelease(void* block)
{
    --hostBlocks;
    std::free(block);
}
void* JEV_STDCALL refusingAllocate(uint32_t) { return nullptr; }

// Reads the byte just before the block, where the owner marker sits.
uint8_t markerOf(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }

struct HookReset {
    ~HookReset() { installMemoryHooks(nullptr, nullptr); }
};

}  // namespace

TEST(ModuleMemory, BlocksCarryTheMarkerOfTheirOwner)
{
    HookReset reset;
    void* moduleBlock = moduleAllocate(10);
    EXPECT_EQ(markerOf(moduleBlock), kModuleBlockMarker);

    installMemoryHooks(countingAllocate, countingRelease);
    void* hostBlock = moduleAllocate(10);
    EXPECT_EQ(markerOf(hostBlock), kHostBlockMarker);
    EXPECT_EQ(hostBlocks, 1);

    moduleRelease(moduleBlock);  // still goes back to the module's heap
    EXPECT_EQ(hostBlocks, 1);
    moduleRelease(hostBlock);
    EXPECT_EQ(hostBlocks, 0);
    moduleRelease(nullptr);
}

TEST(ModuleMemory, BlocksAreAlignedForAnyType)
{
    void* block = moduleAllocate(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    moduleRelease(block);
}

TEST(ModuleMemory, HostRefusalIsANullBlockButObjectsThrow)
{
    HookReset reset;
    installMemoryHooks(refusingAllocate, countingRelease);
    EXPECT_EQ(moduleAllocate(8), nullptr);
    EXPECT_THROW(JEVString("needs memory"), JEVObject::MemoryAllocationFailure);
}

TEST(ModuleMemory, HostAllocatorIsUsedOnlyWithItsRelease)
{
    HookReset reset;
    // Without a release hook the allocator hook is not used, so blocks still come from the module
    // heap.
    installMemoryHooks(countingAllocate, nullptr);
    void* block = moduleAllocate(4);
    EXPECT_EQ(markerOf(block), kModuleBlockMarker);
    moduleRelease(block);
}

TEST(ModuleMemory, StringsBuiltBeforeTheHooksAreReleasedToTheModuleHeap)
{
    HookReset reset;
    JEVString early("built before the host's allocator");
    installMemoryHooks(countingAllocate, countingRelease);
    {
        JEVString late("built with it");
        EXPECT_GT(hostBlocks, 0);
        // The early representation was built on the module heap and must go back there even though
        // host hooks are now active. hostBlocks falls to 0 once both strings are cleared.
        early = late;  // drops the early representation into the module heap
    }
    early.clear();
    EXPECT_EQ(hostBlocks, 0);
}
