// POSIX code-page conversions through iconv, replacing bad input the way the Windows converters do.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kWideCharset = "UTF-16LE";
#else
constexpr const char* kWideCharset = "UTF-16BE";
#endif

constexpr const char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string AnsiCharset() {
    switch (AnsiCodePage()) {
        case 936: return "GBK";
        case 65001: return "UTF-8";
        default: return "CP" + std::to_string(AnsiCodePage());
    }
}

std::string CharsetOf(CodePage page) { return page == CodePage::Utf8 ? "UTF-8" : AnsiCharset(); }

// Length of the maximal prefix of a well-formed UTF-8 sequence at `p` (at least 1):
// a converter replaces exactly that many bytes with one U+FFFD.
size_t Utf8MalformedLength(const unsigned char* p, size_t available) {
    const unsigned char lead = p[0];
    size_t needed;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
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
    while (length <= needed && length < available) {
        const unsigned char c = p[length];
        if (c < low || c > high) break;
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return length;
}

// How many input bytes a rejected character spans and what stands in its place.
struct Replacement {
    size_t skip;
    std::string text;  // in the output charset
};

using ReplacementRule = Replacement (*)(const unsigned char* in, size_t available);

Replacement ReplaceUtf8Input(const unsigned char* in, size_t available) {
    const char16_t fffd = 0xFFFD;
    return {Utf8MalformedLength(in, available),
            std::string(reinterpret_cast<const char*>(&fffd), sizeof fffd)};
}

Replacement ReplaceAnsiInput(const unsigned char*, size_t) {
    const char16_t question = u'?';
    return {1, std::string(reinterpret_cast<const char*>(&question), sizeof question)};
}

// Wide input: a surrogate pair counts as one character; a lone surrogate is one unit.
size_t WideCharacterBytes(const unsigned char* in, size_t available) {
    char16_t first, second;
    std::memcpy(&first, in, sizeof first);
    if (first >= 0xD800 && first <= 0xDBFF && available >= 4) {
        std::memcpy(&second, in + 2, sizeof second);
        if (second >= 0xDC00 && second <= 0xDFFF) return 4;
    }
    return 2;
}

Replacement ReplaceWideForAnsi(const unsigned char* in, size_t available) {
    return {WideCharacterBytes(in, available), "?"};
}

Replacement ReplaceWideForUtf8(const unsigned char* in, size_t available) {
    return {WideCharacterBytes(in, available), kUtf8Replacement};
}

// Converts `length` bytes; characters iconv rejects go through `rule`.
// False when the conversion cannot be set up at all.
bool Convert(const std::string& from, const std::string& to, const char* input, size_t length,
             ReplacementRule rule, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;

    char* in = const_cast<char*>(input);
    size_t in_left = length;
    std::string buffer(length * 4 + 16, '\0');
    bool ok = true;
    while (in_left > 0) {
        char* out_pointer = &buffer[0];
        size_t out_left = buffer.size();
        const size_t result = iconv(cd, &in, &in_left, &out_pointer, &out_left);
        out.append(buffer.data(), buffer.size() - out_left);
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) {
            ok = false;
            break;
        }
        const Replacement replacement = rule(reinterpret_cast<const unsigned char*>(in), in_left);
        const size_t skip = replacement.skip < in_left ? replacement.skip : in_left;
        out += replacement.text;
        in += skip;
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace

unsigned AnsiCodePage() { return NORVEX_ANSI_CODEPAGE; }

bool MultiByteToWide(CodePage page, const char* text, nxstring& out) {
    out.clear();
    if (text == nullptr) return false;
    std::string bytes;
    const std::string charset = CharsetOf(page);
    const ReplacementRule rule = charset == "UTF-8" ? ReplaceUtf8Input : ReplaceAnsiInput;
    if (!Convert(charset, kWideCharset, text, std::strlen(text), rule, bytes)) return false;
    out.resize(bytes.size() / sizeof(nxchar));
    if (!out.empty()) std::memcpy(&out[0], bytes.data(), out.size() * sizeof(nxchar));
    return true;
}

bool WideToMultiByte(CodePage page, const nxchar* text, std::string& out) {
    out.clear();
    if (text == nullptr) return false;
    size_t units = 0;
    while (text[units] != 0) ++units;
    const std::string charset = CharsetOf(page);
    const ReplacementRule rule = charset == "UTF-8" ? ReplaceWideForUtf8 : ReplaceWideForAnsi;
    return Convert(kWideCharset, charset, reinterpret_cast<const char*>(text),
                   units * sizeof(nxchar), rule, out);
}

}  // namespace platform

}  // namespace norvex
