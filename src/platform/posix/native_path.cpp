// Lossless conversion of POSIX file names to engine paths and back, escaping bytes that are not UTF-8.
#include "platform/posix/native_path.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;   // byte b (0x80..0xFF) stands as U+DC00 + b
constexpr char32_t kReplacement = 0xFFFD;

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

void AppendUtf16(nxstring& out, char32_t code_point) {
    if (code_point < 0x10000) {
        out += static_cast<nxchar>(code_point);
    } else {
        code_point -= 0x10000;
        out += static_cast<nxchar>(0xD800 + (code_point >> 10));
        out += static_cast<nxchar>(0xDC00 + (code_point & 0x3FF));
    }
}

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

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsEscapedByte(char32_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

}  // namespace

std::string NativePath(const nxstring& path) {
    std::string native;
    native.reserve(path.size());
    for (size_t i = 0; i < path.size() && path[i] != 0; ++i) {
        const char32_t unit = path[i];
        if (IsHighSurrogate(unit) && i + 1 < path.size() && IsLowSurrogate(path[i + 1])) {
            AppendUtf8(native, 0x10000 + ((unit - 0xD800) << 10) + (path[i + 1] - 0xDC00));
            ++i;
        } else if (IsEscapedByte(unit)) {
            native += static_cast<char>(unit - kEscapeBase);
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(native, kReplacement);
        } else {
            AppendUtf8(native, unit);
        }
    }
    return native;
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
            AppendUtf16(path, code_point);
            p += length;
        } else {
            path += static_cast<nxchar>(kEscapeBase + *p++);
        }
    }
    return path;
}

}  // namespace platform
