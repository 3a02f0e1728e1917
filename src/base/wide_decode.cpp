// Byte text to UTF-16: ASCII runs are widened 16 bytes at a time, double-byte text 64 bytes at a time, the rest one character at a time.
#include "base/wide_decode.h"

#include <algorithm>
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

#if defined(__SSE2__)
// The 16 bytes at `bytes`, all below 0x80, as 16 units.
inline void Widen16(const uint8_t* bytes, char16_t* out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
}

// Widens the ASCII bytes from `begin` to `end` (at most 64) at `out`, and up
// to 16 units more: one widening whatever the length, so that the common short
// runs take no branch.
inline void WidenSegment(const uint8_t* bytes, size_t begin, size_t end, char16_t* out) {
    Widen16(bytes + begin, out);
    for (size_t j = begin + 16; j < end; j += 16) Widen16(bytes + j, out + (j - begin));
}
#endif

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

bool IsAscii(const uint8_t* bytes, size_t length) { return AsciiPrefix(bytes, length) == length; }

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

namespace {

// Decodes the UTF-8 character at `bytes[i]` into `out`, the forms of Chinese
// and other text inline; returns the bytes it spans. Always inlined: the block
// decoder calls it for nearly every character of Chinese text.
__attribute__((always_inline)) inline size_t DecodeUtf8Character(const uint8_t* bytes, size_t i, size_t length,
                                                                 char16_t* out, size_t& units) {
    const uint8_t lead = bytes[i];
    const auto continues = [&](size_t k) { return i + k < length && (bytes[i + k] & 0xC0) == 0x80; };
    if (lead < 0xC2 || lead > 0xF4 || !continues(1)) {
        // A stray continuation byte, a byte that never leads, or a lead byte
        // not followed by a continuation byte: one byte replaced.
        out[units++] = static_cast<char16_t>(kReplacementCharacter);
        return 1;
    }
    if (lead <= 0xDF) {
        out[units++] = static_cast<char16_t>((lead & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
        return 2;
    }
    if (lead != 0xE0 && lead != 0xED && lead <= 0xEF && continues(2)) {   // three bytes, no range limits
        out[units++] = static_cast<char16_t>((lead & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F));
        return 3;
    }
    const Utf8Sequence c = ReadUtf8Sequence(bytes + i, length - i);
    units += PutUtf16(out + units, c.code_point);
    return c.length;
}

#if defined(__SSE2__)

// The 16 bytes at `bytes` as 16 units, each byte of 0x80 or above as U+FFFD.
inline void Widen16Replacing(const uint8_t* bytes, char16_t* out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());
    const __m128i replacement = _mm_set1_epi16(static_cast<short>(kReplacementCharacter));
    const __m128i parts[2][2] = {{_mm_unpacklo_epi8(v, _mm_setzero_si128()), _mm_unpacklo_epi8(high, high)},
                                 {_mm_unpackhi_epi8(v, _mm_setzero_si128()), _mm_unpackhi_epi8(high, high)}};
    for (int half = 0; half < 2; ++half) {
        const __m128i unit = _mm_or_si128(_mm_andnot_si128(parts[half][1], parts[half][0]),
                                          _mm_and_si128(parts[half][1], replacement));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * half), unit);
    }
}

// The byte classes of 64 bytes: bit k for byte k.
struct Utf8Classes {
    uint64_t high = 0;            // 0x80 or above
    uint64_t leads = 0;           // 0xC2..0xF4, which may lead a sequence
    uint64_t continuations = 0;   // 0x80..0xBF
};

Utf8Classes ClassifyUtf8Block(const uint8_t* bytes) {
    // As signed bytes 0x80..0xFF are -128..-1, in order.
    const __m128i below_leads = _mm_set1_epi8(static_cast<char>(0xC1));
    const __m128i above_leads = _mm_set1_epi8(static_cast<char>(0xF5));
    const __m128i above_continuations = _mm_set1_epi8(static_cast<char>(0xC0));
    Utf8Classes classes;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const __m128i leads = _mm_and_si128(_mm_cmpgt_epi8(v, below_leads), _mm_cmplt_epi8(v, above_leads));
        const __m128i continuations = _mm_cmplt_epi8(v, above_continuations);   // and so 0x80 or above
        const int shift = 16 * part;
        classes.high |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(v))) << shift;
        classes.leads |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(leads))) << shift;
        classes.continuations |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(continuations))) << shift;
    }
    return classes;
}

// Decodes the 64 bytes at `bytes`, followed by at least 16 more, into `out`,
// which has room for 16 units more than the bytes taken; returns the bytes
// taken (more than 64 when a character ends past them) and sets `units`. Only
// a lead byte followed by a continuation byte can begin a character of more
// than one byte; every other byte of 0x80 or above is one U+FFFD, so the runs
// between such leads are widened 16 bytes at a time.
size_t DecodeUtf8Block(const uint8_t* bytes, char16_t* out, size_t& units) {
    const Utf8Classes classes = ClassifyUtf8Block(bytes);
    if (classes.high == 0) {
        for (size_t j = 0; j < 64; j += 16) Widen16(bytes + j, out + j);
        units = 64;
        return 64;
    }
    const uint64_t leads = classes.leads;
    // Bit k: byte k + 1 continues a sequence.
    const uint64_t continuations = classes.continuations >> 1 | uint64_t((bytes[64] & 0xC0) == 0x80) << 63;
    size_t written = 0, next = 0;
    for (uint64_t rest = leads & continuations; rest != 0; rest &= rest - 1) {
        const size_t k = static_cast<size_t>(__builtin_ctzll(rest));
        if (k < next) continue;   // a continuation byte of the character before
        Widen16Replacing(bytes + next, out + written);
        for (size_t j = next + 16; j < k; j += 16) Widen16Replacing(bytes + j, out + written + (j - next));
        written += k - next;
        next = k + DecodeUtf8Character(bytes, k, 64 + 16, out, written);
    }
    if (next < 64) {
        for (size_t j = next; j < 64; j += 16) Widen16Replacing(bytes + j, out + written + (j - next));
        written += 64 - next;
    }
    units = written;
    return std::max<size_t>(next, 64);
}

#endif

}  // namespace

size_t DecodeUtf8(const uint8_t* bytes, size_t length, char16_t* out) {
    size_t i = 0, units = 0;
    while (i < length) {
        const size_t ascii = WidenAscii(bytes + i, length - i, out + units);
        i += ascii;
        units += ascii;
#if defined(__SSE2__)
        size_t block_units = 0;
        for (; i + 64 + 16 <= length; units += block_units) i += DecodeUtf8Block(bytes + i, out + units, block_units);
#endif
        const size_t end = std::min(length, i + 64);
        while (i < end) {
            if (bytes[i] < 0x80) {
                out[units++] = bytes[i++];
            } else {
                i += DecodeUtf8Character(bytes, i, length, out, units);
            }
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

bool TableDecoder::HasDoubleByteBlocks() const {
    if (!ascii_is_itself_) return false;
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        if (single_[byte] != byte) return false;
    }
    for (unsigned byte = 0x81; byte <= 0xFE; ++byte) {
        if (single_[byte] != kNone) return false;
    }
    return true;
}

size_t TableDecoder::DecodeCharacter(const uint8_t* bytes, size_t i, size_t length, char16_t& unit) const {
    const uint8_t byte = bytes[i];
    if (single_[byte] != kNone) {
        unit = single_[byte];
        return 1;
    }
    const char16_t pair = i + 1 < length ? pairs_[byte * 256u + bytes[i + 1]] : kNone;
    unit = pair != kNone ? pair : replacement_;
    return pair != kNone ? 2 : 1;
}

#if defined(__SSE2__)

size_t TableDecoder::DecodeBlock(const uint8_t* bytes, char16_t* out, size_t& units) const {
    // Bit k of `lead` for each byte 0x81..0xFE, of `high` for each byte of 0x80 or above.
    uint64_t lead = 0, high = 0;
    const __m128i below_lead = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i above_lead = _mm_set1_epi8(static_cast<char>(0xFF));
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        // As signed bytes the lead range 0x81..0xFE is -127..-2.
        const __m128i is_lead = _mm_and_si128(_mm_cmpgt_epi8(v, below_lead), _mm_cmplt_epi8(v, above_lead));
        lead |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(is_lead))) << (16 * part);
        high |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(v))) << (16 * part);
    }
    if (high == 0) {
        for (size_t j = 0; j < 64; j += 16) Widen16(bytes + j, out + j);
        units = 64;
        return 64;
    }
    // In each run of lead-range bytes the pairs begin at the run's first byte
    // and every second byte after it; the byte after each such lead is its trail.
    constexpr uint64_t kEvenBits = 0x5555555555555555u;
    const uint64_t run_starts = lead & ~(lead << 1);
    const uint64_t even_runs = lead & ~(lead + (run_starts & kEvenBits));
    const uint64_t pair_leads = (even_runs & kEvenBits) | (lead & ~even_runs & ~kEvenBits);
    const uint64_t starts = ~(pair_leads << 1);
    // A byte 0x80 or 0xFF standing alone, or a pair with no form, ends the
    // block early: the character there is decoded one by one.
    const uint64_t alone = starts & ~lead & high;
    const size_t stop = alone != 0 ? static_cast<size_t>(__builtin_ctzll(alone)) : 64;
    // ASCII between the pairs is widened 16 bytes at a time; the rest of each
    // 16 units written is overwritten by what follows.
    size_t written = 0, next = 0;
    for (uint64_t rest = pair_leads; rest != 0; rest &= rest - 1) {
        const size_t k = static_cast<size_t>(__builtin_ctzll(rest));
        if (k > stop) break;
        WidenSegment(bytes, next, k, out + written);
        written += k - next;
        const char16_t pair = pairs_[bytes[k] * 256u + bytes[k + 1]];
        if (pair == kNone) {
            units = written;
            return k;
        }
        out[written++] = pair;
        next = k + 2;
    }
    if (next < stop) {
        WidenSegment(bytes, next, stop, out + written);
        written += stop - next;
    }
    units = written;
    return stop < 64 ? stop : 64 + static_cast<size_t>(pair_leads >> 63);
}

#else

size_t TableDecoder::DecodeBlock(const uint8_t*, char16_t*, size_t&) const { return 0; }

#endif

size_t TableDecoder::Decode(const uint8_t* bytes, size_t length, char16_t* out) const {
    constexpr size_t kBlock = 64;
    const bool blocks = HasDoubleByteBlocks();
    size_t i = 0, units = 0;
    while (i < length) {
        if (ascii_is_itself_) {
            const size_t ascii = WidenAscii(bytes + i, length - i, out + units);
            i += ascii;
            units += ascii;
            if (i == length) break;
        }
        if (blocks) {
            size_t block_units = 0;
            while (i + kBlock + 16 <= length) {
                const size_t taken = DecodeBlock(bytes + i, out + units, block_units);
                i += taken;
                units += block_units;
                // The character that ended the block early.
                if (taken < kBlock) i += DecodeCharacter(bytes, i, length, out[units++]);
            }
        }
        // Character by character up to the end of the block that could not be taken whole.
        const size_t end = std::min(length, i + kBlock);
        while (i < end) i += DecodeCharacter(bytes, i, length, out[units++]);
    }
    return units;
}

}  // namespace base

}  // namespace norvex
