// Little-endian byte strings for the tests that build binary formats (compound file streams, records).
#pragma once

#include <cstdint>
#include <string>

namespace norvex {

inline std::string Le16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

inline std::string Le32(uint32_t value) {
    return Le16(static_cast<uint16_t>(value)) + Le16(static_cast<uint16_t>(value >> 16));
}

// UTF-16 units as UTF-16LE bytes, without a byte-order mark.
inline std::string Utf16Le(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) out += Le16(unit);
    return out;
}

}  // namespace norvex
