// iconv, one rejected character at a time replaced: what the POSIX converters did before their own decoders and UTF-8 encoder.
#include "support/iconv_reference.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace norvex_test {

namespace {

// Length of the maximal prefix of a well-formed UTF-8 sequence at `p` (at least 1).
size_t Utf8MalformedLength(const unsigned char* p, size_t available) {
    // Reads the lead byte without a check, so `available` must be at least 1.
    const unsigned char lead = p[0];
    size_t needed;
    // These bounds apply to the second byte alone. E0 and F0 raise the lower one to shut out
    // overlong forms, ED lowers the upper one to shut out surrogates, and F4 stops at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    size_t length = 1;
    // For E2 82 41 the length reaches 2, as 82 fits and 41 does not; for E0 80 it stays 1.
    while (length <= needed && length < available) {
        const unsigned char c = p[length];
        if (c < low || c > high) break;
        // From the third byte on, the full continuation range holds again.
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return length;
}

}  // namespace

std::u16string IconvDecode(const char* charset, const uint8_t* bytes, size_t length) {
    iconv_t cd = iconv_open("UTF-16LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    const bool utf8 = std::strcmp(charset, "UTF-8") == 0;
    std::u16string out;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t in_left = length;
    std::u16string buffer(length * 2 + 8, u'\0');
    while (in_left > 0) {
        char* out_pointer = reinterpret_cast<char*>(&buffer[0]);
        size_t out_left = buffer.size() * 2;
        const size_t result = iconv(cd, &in, &in_left, &out_pointer, &out_left);
        // Units converted before an error are kept, so this append comes ahead of the checks on
        // the result.
        out.append(buffer.data(), (buffer.size() * 2 - out_left) / 2);
        if (result != static_cast<size_t>(-1)) break;
        // A full buffer is no error: iconv has already advanced `in` and `in_left`, and the next
        // round goes on from there.
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) throw std::runtime_error("iconv failed");
        // `in` now points at the rejected sequence. A sequence cut off by the end of the input
        // (EINVAL) is replaced in the same way as an invalid one.
        const size_t skip = utf8 ? Utf8MalformedLength(reinterpret_cast<const unsigned char*>(in), in_left) : 1;
        out += utf8 ? u'\uFFFD' : u'?';
        in += skip < in_left ? skip : in_left;
        // The pointer has to move first, because both lines clamp against the old `in_left`.
        in_left -= skip < in_left ? skip : in_left;
        // Puts the descriptor back into its initial state before decoding resumes after the
        // skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

std::string IconvEncodeUtf8(const std::u16string& units) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::string out;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(units.data()));
    size_t in_left = units.size() * 2;
    // Four bytes for each unit exceed the three that UTF-8 needs for one, so the output fits in
    // one round.
    std::string buffer(units.size() * 4 + 8, '\0');
    while (in_left > 0) {
        char* out_pointer = &buffer[0];
        size_t out_left = buffer.size();
        const size_t result = iconv(cd, &in, &in_left, &out_pointer, &out_left);
        out.append(buffer.data(), buffer.size() - out_left);
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) throw std::runtime_error("iconv failed");
        out += "\xEF\xBF\xBD";   // a surrogate unit without its partner
        in += 2;
        // One unit is skipped, not a pair: D800 0041 gives EF BF BD followed by 41.
        in_left -= 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace norvex_test
