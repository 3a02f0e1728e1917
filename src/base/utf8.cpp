// The UTF-8 encoder of one code point and the decoder of one sequence.
#include "base/utf8.h"

namespace norvex {

namespace base {

// Converts between single code points and UTF-8, with no state kept between calls. AppendUtf8
// picks one to four bytes by the size of the value and checks nothing: U+20AC takes the three-byte
// branch and gives E2 82 AC. ReadUtf8Sequence goes the other way and validates as it decodes; it
// reports a length of at least 1 even on failure, so a loop that advances by it makes progress.
void AppendUtf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

Utf8Sequence ReadUtf8Sequence(const uint8_t* p, size_t available) {
    // Read before any bounds check, so `available` must be at least 1.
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
        // E0 80..9F would spell a value below U+0800, which has a shorter form; F0 below is
        // narrowed likewise.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;   // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
    } else {
        return {1, kReplacementCharacter, false};
    }
    size_t length = 1;
    while (length <= needed) {
        if (length >= available) return {length, kReplacementCharacter, false};
        const uint8_t c = p[length];
        // The offending byte is not counted, so the caller meets it again as a possible lead: E2
        // 82 41 returns length 2, leaving 41 to be read as 'A'.
        if (c < low || c > high) return {length, kReplacementCharacter, false};
        code_point = (code_point << 6) | (c & 0x3F);
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return {length, code_point, true};
}

}  // namespace base

}  // namespace norvex
