// Byte text to UTF-16: ASCII runs are widened 16 bytes at a time, everything else one character at a time.
#include "base/wide_decode.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvex {

namespace base {

namespace {

constexpr char16_t kFffd = 0xFFFD;

// Widens the ASCII bytes at the start of `bytes` into `out`; returns how many.
size_t WidenAscii(const uint8_t* bytes, size_t length, char16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const int high = _mm_movemask_epi8(v);
        if (high != 0) break;   // the scalar loop below ends at the first high byte
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < length && bytes[i] < 0x80; ++i) out[i] = bytes[i];
    return i;
}

// Bytes at the start of `bytes` below 0x80.
size_t AsciiPrefix(const uint8_t* bytes, size_t length) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= length; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        if (high != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    }
#endif
    for (; i < length && bytes[i] < 0x80; ++i) {
    }
    return i;
}

// One UTF-8 character at `p` (its lead byte is 0x80 or above): the bytes it
// spans, and its code point, or U+FFFD for the maximal part of an ill-formed
// sequence (at least one byte).
struct Utf8Character {
    size_t length;
    char32_t code_point;
    bool well_formed;
};

Utf8Character ReadUtf8(const uint8_t* p, size_t available) {
    const uint8_t lead = p[0];
    size_t needed;
    uint8_t low = 0x80, high = 0xBF;   // range of the first continuation byte
    char32_t code_point;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, kFffd, false};
    }
    size_t length = 1;
    while (length <= needed) {
        if (length >= available) return {length, kFffd, false};
        const uint8_t c = p[length];
        if (c < low || c > high) return {length, kFffd, false};
        code_point = (code_point << 6) | (c & 0x3F);
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return {length, code_point, true};
}

}  // namespace

ByteText ClassifyBytes(const uint8_t* bytes, size_t length) {
    size_t i = AsciiPrefix(bytes, length);
    if (i == length) return ByteText::kAscii;
    while (i < length) {
        const Utf8Character c = ReadUtf8(bytes + i, length - i);
        if (!c.well_formed) return ByteText::kOther;
        i += c.length;
        i += AsciiPrefix(bytes + i, length - i);
    }
    return ByteText::kUtf8;
}

size_t DecodeUtf8(const uint8_t* bytes, size_t length, char16_t* out) {
    size_t i = 0, units = 0;
    while (i < length) {
        const size_t ascii = WidenAscii(bytes + i, length - i, out + units);
        i += ascii;
        units += ascii;
        if (i == length) break;
        const Utf8Character c = ReadUtf8(bytes + i, length - i);
        i += c.length;
        if (c.code_point < 0x10000) {
            out[units++] = static_cast<char16_t>(c.code_point);
        } else {
            const char32_t above = c.code_point - 0x10000;
            out[units++] = static_cast<char16_t>(0xD800 + (above >> 10));
            out[units++] = static_cast<char16_t>(0xDC00 + (above & 0x3FF));
        }
    }
    return units;
}

TableDecoder::TableDecoder(char16_t replacement) : replacement_(replacement), pairs_(256 * 256, kNone) {
    for (char16_t& unit : single_) unit = kNone;
}

void TableDecoder::SetSingle(uint8_t byte, char16_t unit) {
    single_[byte] = unit;
    if (byte < 0x80 && unit != byte) ascii_is_itself_ = false;
}

void TableDecoder::SetPair(uint8_t lead, uint8_t trail, char16_t unit) {
    pairs_[lead * 256u + trail] = unit;
    if (lead < 0x80) ascii_is_itself_ = false;
}

size_t TableDecoder::Decode(const uint8_t* bytes, size_t length, char16_t* out) const {
    size_t i = 0, units = 0;
    while (i < length) {
        if (ascii_is_itself_) {
            const size_t ascii = WidenAscii(bytes + i, length - i, out + units);
            i += ascii;
            units += ascii;
            if (i == length) break;
        }
        const uint8_t byte = bytes[i];
        if (single_[byte] != kNone) {
            out[units++] = single_[byte];
            ++i;
            continue;
        }
        const char16_t pair = i + 1 < length ? pairs_[byte * 256u + bytes[i + 1]] : kNone;
        out[units++] = pair != kNone ? pair : replacement_;
        i += pair != kNone ? 2 : 1;
    }
    return units;
}

}  // namespace base

}  // namespace norvex
