// Text conversions of the norvex-scan host: UTF-16 and UTF-8 through the shared encoder (GBK: host_system).
#include "text_codec.h"

#include "base/utf8.h"

namespace nxscan {
namespace {

}  // namespace

std::string Utf16LeToUtf8(const uint8_t* bytes, size_t length) {
    std::string out = norvex::base::Utf16ToUtf8(length / 2, [bytes](size_t i) {
        return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    });
    if (length % 2 != 0) norvex::base::AppendUtf8(out, norvex::base::kReplacementCharacter);
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    return norvex::base::Utf16ToUtf8(text.size(), [&text](size_t i) { return text[i]; });
}

bool Utf8ToUtf16(const std::string& text, std::u16string& out) {
    out.clear();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            out += static_cast<char16_t>(s[i++]);
            continue;
        }
        const norvex::base::Utf8Sequence c = norvex::base::ReadUtf8Sequence(s + i, n - i);
        if (!c.well_formed) return false;
        norvex::base::AppendUtf16(out, c.code_point);
        i += c.length;
    }
    return true;
}

}  // namespace nxscan
