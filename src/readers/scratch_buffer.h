// A growable buffer of system pages that is not initialised: the read or the decoding writes it, the caller zeroes only the padding.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/platform.h"

namespace norvex {

template <class T>
class ScratchBuffer {
    static_assert(std::is_trivial<T>::value, "the memory is used without construction");

public:
    ScratchBuffer() = default;
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    ~ScratchBuffer() { platform::FreePages(memory_, capacity_ * sizeof(T)); }

    // Makes room for `count` elements; their values are unspecified. Memory
    // is reallocated only when it grows; false when it cannot be had.
    bool Resize(size_t count) {
        if (count > capacity_) {
            void* bigger = count <= static_cast<size_t>(-1) / sizeof(T) ? platform::AllocatePages(count * sizeof(T))
                                                                         : nullptr;
            if (bigger == nullptr) return false;
            platform::FreePages(memory_, capacity_ * sizeof(T));
            memory_ = static_cast<T*>(bigger);
            capacity_ = count;
        }
        size_ = count;
        return true;
    }
    // Gives the memory back when it holds more than `keep` elements.
    void Trim(size_t keep) {
        if (capacity_ <= keep) return;
        platform::FreePages(memory_, capacity_ * sizeof(T));
        memory_ = nullptr;
        capacity_ = size_ = 0;
    }

    T* data() { return memory_; }
    const T* data() const { return memory_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return memory_[i]; }
    const T& operator[](size_t i) const { return memory_[i]; }

private:
    T* memory_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// The calling thread's own T, made on first use and deleted when the thread
// ends. (A thread_local T would do the same on glibc, but the MinGW runtime
// runs thread_local destructors on storage it has already freed.)
template <class T>
T& ThreadOwned() {
    static platform::ThreadStorage storage([](void* value) { delete static_cast<T*>(value); });
    thread_local T* own = nullptr;   // no destructor: the storage releases it
    if (own == nullptr) {
        own = new T();
        storage.Set(own);
    }
    return *own;
}

}  // namespace norvex
