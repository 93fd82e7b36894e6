// Indexed arrays that grow on demand. Plain values (such as 32-bit positions) are copied raw
// and not initialised; other elements are constructed and destroyed. Storage grows by half
// again each time it runs out, so filling an array one element at a time stays linear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/memory.h"
#include "foundation/object.h"

template <class T>
class JEVArray : public JEVObject {
public:
    using ReleaseCallback = void (*)(T* element);

    explicit JEVArray(ReleaseCallback release = nullptr) : release_(release) { }
    JEVArray(const JEVArray& other) : JEVObject(other), release_(other.release_) { copyFrom(other); }
    JEVArray& operator=(const JEVArray& other)
    {
        if (this != &other) {
            clear();
            release_ = other.release_;
            copyFrom(other);
        }
        return *this;
    }
    ~JEVArray() override { clear(); }

    uint32_t count() const { return count_; }

    // The element at `index`; the array first grows to index + 1 elements when it is shorter.
    T& at(uint32_t index)
    {
        if (index >= count_)
            grow(index);
        return data_[index];
    }
    const T& operator[](uint32_t index) const { return data_[index]; }
    T& operator[](uint32_t index) { return data_[index]; }

    // Sets the count to n; elements added beyond the old count are default-constructed.
    void resize(uint32_t n)
    {
        if (n <= count_) {
            if constexpr (!kRaw)
                for (uint32_t i = n; i < count_; ++i)
                    data_[i] = T();
            count_ = n;
            return;
        }
        if (n > storage_)
            reallocate(std::max<uint64_t>(n, uint64_t(storage_) + storage_ / 2));
        count_ = n;
    }

    // Inserts a copy of `value` at `index` (cut to the count); later elements move up one place.
    void insertAt(const T& value, uint32_t index)
    {
        const T copy(value);  // value may be an element of this array
        index = std::min(index, count_);
        resize(count_ + 1);
        for (uint32_t i = count_ - 1; i > index; --i)
            data_[i] = data_[i - 1];
        data_[index] = copy;
    }

    // Hands each element to the release callback, in index order, then frees the storage.
    void clear()
    {
        if (release_ != nullptr)
            for (uint32_t i = 0; i < count_; ++i)
                release_(data_ + i);
        destroy(data_, storage_);
        moduleRelease(data_);
        data_ = nullptr;
        count_ = storage_ = 0;
    }

protected:
    virtual void grow(uint32_t index) { resize(index + 1); }

private:
    static constexpr bool kRaw = std::is_trivially_copyable_v<T>;

    static void destroy(T* elements, uint32_t n)
    {
        if constexpr (!kRaw)
            for (uint32_t i = 0; i < n; ++i)
                elements[i].~T();
    }

    void reallocate(uint64_t capacity)
    {
        const auto n = uint32_t(std::min<uint64_t>(capacity, UINT32_MAX / sizeof(T)));
        T* fresh = static_cast<T*>(moduleAllocateOrThrow(size_t(n) * sizeof(T)));
        if constexpr (kRaw) {
            if (count_ != 0)
                std::memcpy(fresh, data_, size_t(count_) * sizeof(T));
        } else {
            uint32_t built = 0;
            try {
                for (; built < count_; ++built)
                    ::new (fresh + built) T(data_[built]);
                for (; built < n; ++built)
                    ::new (fresh + built) T();
            } catch (...) {
                destroy(fresh, built);
                moduleRelease(fresh);
                throw;
            }
        }
        destroy(data_, storage_);
        moduleRelease(data_);
        data_ = fresh;
        storage_ = n;
    }

    void copyFrom(const JEVArray& other)
    {
        resize(other.count_);
        for (uint32_t i = 0; i < count_; ++i)
            data_[i] = other.data_[i];
    }

    T* data_ = nullptr;
    uint32_t count_ = 0;
    uint32_t storage_ = 0;  // room in data_ (all of it constructed for non-raw types)
    ReleaseCallback release_;
};
