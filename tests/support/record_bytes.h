// Builders for the bytes of expected result records: items, containers and values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace norvex {

namespace record_bytes {

using Bytes = std::vector<uint8_t>;

inline Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// UTF-16LE bytes of a string of 16-bit units (char16_t, or wchar_t on Windows).
template <class Unit>
Bytes Utf16Le(const std::basic_string<Unit>& text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    Bytes bytes;
    bytes.reserve(2 * text.size());
    for (Unit unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}
inline Bytes Utf16Le(const char16_t* text) { return Utf16Le(std::u16string(text)); }

// One item: u8 name length, name, u8 type, u32le value length, value, 00 00.
inline Bytes Item(const std::string& name, uint8_t type, const Bytes& value) {
    Bytes item;
    item.reserve(name.size() + value.size() + 8);
    item.push_back(static_cast<uint8_t>(name.size()));
    item.insert(item.end(), name.begin(), name.end());
    item.push_back(type);
    const Bytes length = Le32(static_cast<uint32_t>(value.size()));
    item.insert(item.end(), length.begin(), length.end());
    item.insert(item.end(), value.begin(), value.end());
    item.push_back(0);
    item.push_back(0);
    return item;
}

}  // namespace record_bytes

}  // namespace norvex
