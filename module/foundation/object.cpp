/*
 * Routes new and delete of module objects to the module allocator, so a refusal by the host throws
 * instead of returning null.
 */
#include "foundation/object.h"

#include "foundation/memory.h"

void* JEVObject::operator new(size_t size) { return moduleAllocateOrThrow(size); }
void* JEVObject::operator new[](size_t size) { return moduleAllocateOrThrow(size); }
void JEVObject::operator delete(void* block) noexcept { moduleRelease(block); }
void JEVObject::operator delete[](void* block) noexcept { moduleRelease(block); }
