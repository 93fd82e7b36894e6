// Root of the module's classes. Objects created with `new` live in memory from the module's
// allocation routines, never from the global operator new of the process the module lives in.
#pragma once

#include <cstddef>

class JEVException;

class JEVObject {
public:
    class MemoryAllocationFailure;

    JEVObject() = default;
    JEVObject(const JEVObject&) = default;
    JEVObject& operator=(const JEVObject&) = default;
    virtual ~JEVObject() = default;

    static void* operator new(size_t size);
    static void* operator new[](size_t size);
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
};

// Base of every exception the module throws.
class JEVException : public JEVObject {
public:
    virtual const char* what() const noexcept { return "module exception"; }
};

// Raised when memory for a string, buffer, array or object cannot be had.
class JEVObject::MemoryAllocationFailure : public JEVException {
public:
    const char* what() const noexcept override { return "memory allocation failure"; }
};
