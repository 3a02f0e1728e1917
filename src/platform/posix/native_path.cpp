// Lossless conversion of POSIX file names to engine paths and back, escaping bytes that are not UTF-8.
#include "platform/posix/native_path.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace norvex {

namespace platform {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;   // byte b (0x80..0xFF) stands as U+DC00 + b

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
    const auto* p = reinterpret_cast<const uint8_t*>(native);
    // The zero byte that ends the name is never a continuation byte, so a sequence stops before it.
    for (const uint8_t* end = p + std::strlen(native); p < end;) {
        if (*p < 0x80) {
            path += static_cast<nxchar>(*p++);
        } else if (const base::Utf8Sequence c = base::ReadUtf8Sequence(p, static_cast<size_t>(end - p)); c.well_formed) {
            base::AppendUtf16(path, c.code_point);
            p += c.length;
        } else {
            path += static_cast<nxchar>(kEscapeBase + *p++);   // the first byte is escaped on its own
        }
    }
    return path;
}

}  // namespace platform

}  // namespace norvex
