// Code points as UTF-8 or UTF-16 units, one UTF-8 sequence read back, and UTF-16 text as UTF-8: portable, with no OS calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace norvex {

namespace base {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the UTF-8 form of one code point below U+110000. Surrogate code points are written
// like any other; callers decide beforehand what an unpaired surrogate becomes.
void AppendUtf8(std::string& out, char32_t code_point);

// Writes one code point below U+110000 at `out` as UTF-16 units: one unit, or a surrogate
// pair above U+FFFF. Returns the number of units written.
template <typename Unit>
size_t PutUtf16(Unit* out, char32_t code_point) {
    if (code_point < 0x10000) {
        out[0] = static_cast<Unit>(code_point);
        return 1;
    }
    code_point -= 0x10000;
    out[0] = static_cast<Unit>(0xD800 + (code_point >> 10));
    out[1] = static_cast<Unit>(0xDC00 + (code_point & 0x3FF));
    return 2;
}

// Appends one code point below U+110000 to a UTF-16 string.
template <typename Utf16String>
void AppendUtf16(Utf16String& out, char32_t code_point) {
    typename Utf16String::value_type units[2];
    out.append(units, PutUtf16(units, code_point));
}

// One UTF-8 sequence read from a lead byte of 0x80 or above: the bytes it spans and its code
// point, or, when the bytes there are not well-formed UTF-8, U+FFFD for the maximal part of the
// ill-formed sequence (at least one byte). No byte at or past `available` is read.
struct Utf8Sequence {
    size_t length;
    char32_t code_point;
    bool well_formed;
};
Utf8Sequence ReadUtf8Sequence(const uint8_t* p, size_t available);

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
