// Lossless conversion of POSIX file names to engine paths and back, escaping bytes that are not UTF-8.
#include "platform/posix/native_path.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"

namespace norvex {

namespace platform {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;   // byte b (0x80..0xFF) stands as U+DC00 + b

bool IsContinuation(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// Decodes the well-formed UTF-8 sequence at `p`; returns its length, or 0 when the bytes there
// do not form one (then the first byte is escaped on its own).
size_t DecodeSequence(const unsigned char* p, char32_t& code_point) {
    const unsigned char lead = p[0];
    size_t continuation;
    unsigned char low = 0x80, high = 0xBF;   // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;   // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t i = 1; i <= continuation; ++i) {
        // A zero byte ends the name and is never a continuation byte.
        if (!IsContinuation(p[i], low, high)) return 0;
        code_point = (code_point << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return continuation + 1;
}

bool IsEscapedByte(char32_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

}  // namespace

std::string NativePath(const nxstring& path) {
    // The name ends at the first zero unit.
    const size_t length = std::min(path.size(), path.find(nxchar(0)));
    const auto unit_at = [&path](size_t i) { return path[i]; };
    // A lone surrogate that escapes a byte is that byte again; any other becomes U+FFFD.
    return base::Utf16ToUtf8(length, unit_at, [](std::string& native, char32_t unit) {
        if (IsEscapedByte(unit)) native += static_cast<char>(unit - kEscapeBase);
        else base::AppendUtf8(native, base::kReplacementCharacter);
    });
}

nxstring EnginePath(const char* native) {
    nxstring path;
    if (native == nullptr) return path;
    const auto* p = reinterpret_cast<const unsigned char*>(native);
    while (*p != 0) {
        char32_t code_point = 0;
        if (*p < 0x80) {
            path += static_cast<nxchar>(*p++);
        } else if (const size_t length = DecodeSequence(p, code_point); length != 0) {
            base::AppendUtf16(path, code_point);
            p += length;
        } else {
            path += static_cast<nxchar>(kEscapeBase + *p++);
        }
    }
    return path;
}

}  // namespace platform

}  // namespace norvex
