// A growable buffer whose memory is not initialised: the read or the decoding writes it, the caller zeroes only the padding.
#pragma once

#include <cstddef>
#include <memory>

namespace norvex {

template <class T>
class ScratchBuffer {
public:
    // Makes room for `count` elements; their values are unspecified. Memory
    // is reallocated only when it grows; false when it cannot be had.
    bool Resize(size_t count) {
        if (count > capacity_) {
            std::unique_ptr<T[]> bigger(new (std::nothrow) T[count]);
            if (bigger == nullptr) return false;
            memory_ = std::move(bigger);
            capacity_ = count;
        }
        size_ = count;
        return true;
    }
    // Gives the memory back when it holds more than `keep` elements.
    void Trim(size_t keep) {
        if (capacity_ <= keep) return;
        memory_.reset();
        capacity_ = size_ = 0;
    }

    T* data() { return memory_.get(); }
    const T* data() const { return memory_.get(); }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return memory_[i]; }
    const T& operator[](size_t i) const { return memory_[i]; }

private:
    std::unique_ptr<T[]> memory_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace norvex
