// Finding the next occurrence of one UTF-16 unit in a text, four units at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/nxstring.h"

namespace norvex {
namespace base {

// The position of the first `unit` in text[from, units), or `units` when there is none.
inline size_t FindUnit(const nxchar* text, size_t from, size_t units, nxchar unit) {
    constexpr uint64_t kLow = 0x0001000100010001u, kHigh = 0x8000800080008000u;
    const uint64_t pattern = kLow * static_cast<uint16_t>(unit);
    for (; from + 4 <= units; from += 4) {
        uint64_t block;
        std::memcpy(&block, text + from, sizeof(block));
        const uint64_t x = block ^ pattern;   // a zero unit where `unit` stands
        if (((x - kLow) & ~x & kHigh) != 0) break;
    }
    while (from < units && text[from] != unit) ++from;
    return from;
}

}  // namespace base
}  // namespace norvex
