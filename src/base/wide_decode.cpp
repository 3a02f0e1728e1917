// Byte text to UTF-16: ASCII runs are widened 16 bytes at a time, everything else one character at a time.
#include "base/wide_decode.h"

#include <cstring>

#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvex {

namespace base {

namespace {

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

}  // namespace

ByteText ClassifyBytes(const uint8_t* bytes, size_t length) {
    size_t i = AsciiPrefix(bytes, length);
    if (i == length) return ByteText::kAscii;
    while (i < length) {
        const Utf8Sequence c = ReadUtf8Sequence(bytes + i, length - i);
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
        const Utf8Sequence c = ReadUtf8Sequence(bytes + i, length - i);
        i += c.length;
        units += PutUtf16(out + units, c.code_point);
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
