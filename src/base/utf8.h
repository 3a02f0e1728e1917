// Code points as UTF-8 or UTF-16 units, and UTF-16 text as UTF-8: portable, with no OS calls.
#pragma once

#include <cstddef>
#include <string>

namespace norvex {

namespace base {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 form of one code point below U+110000. Surrogate code points are written
// like any other; callers decide beforehand what an unpaired surrogate becomes.
void AppendUtf8(std::string& out, char32_t code_point);

// Appends one code point below U+110000 as UTF-16 units: one unit, or a surrogate pair above U+FFFF.
template <typename Utf16String>
void AppendUtf16(Utf16String& out, char32_t code_point) {
    using Unit = typename Utf16String::value_type;
    if (code_point < 0x10000) {
        out += static_cast<Unit>(code_point);
    } else {
        code_point -= 0x10000;
        out += static_cast<Unit>(0xD800 + (code_point >> 10));
        out += static_cast<Unit>(0xDC00 + (code_point & 0x3FF));
    }
}

// UTF-8 text of `count` UTF-16 units read through `unit_at(i)`. A high surrogate directly followed
// by a low one is one code point; every other surrogate unit is handed to `unpaired(out, unit)`.
template <typename UnitAt, typename Unpaired>
std::string Utf16ToUtf8(size_t count, UnitAt unit_at, Unpaired unpaired) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char32_t unit = unit_at(i);
        if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(unit_at(i + 1))) {
            const char32_t low = unit_at(++i);
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            unpaired(out, unit);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// The same with every unpaired surrogate written as U+FFFD.
template <typename UnitAt>
std::string Utf16ToUtf8(size_t count, UnitAt unit_at) {
    return Utf16ToUtf8(count, unit_at, [](std::string& out, char32_t) { AppendUtf8(out, kReplacementCharacter); });
}

}  // namespace base

}  // namespace norvex
