// The module's allocation routines. Every block carries a marker byte just in front of the
// memory handed out, saying whether the host's allocator or the module's own heap owns it, so
// blocks of both kinds can be released correctly after the host installs its hooks.
#pragma once

#include <jev/abi.h>

#include <cstddef>
#include <cstdint>

constexpr uint8_t kHostBlockMarker = 0x55;
constexpr uint8_t kModuleBlockMarker = 0xAA;

// Installs the host's allocation functions. Host memory is used only when both are given:
// a host block can only ever be given back through the host's release.
void installMemoryHooks(HostAllocate allocate, HostRelease release);

// A block of `count` usable bytes, aligned for any type. Answers null when the host's allocator
// refuses; throws JEVObject::MemoryAllocationFailure when the module's own heap is exhausted.
void* moduleAllocate(size_t count);

// Gives a block from moduleAllocate back to whoever its marker names; null is ignored.
void moduleRelease(void* block);

// Like moduleAllocate, but a refusal by the host's allocator throws as well.
void* moduleAllocateOrThrow(size_t count);
