// Text in a Windows code page through the platform's code-page layer, and UTF-16LE through the base library, as UTF-8.
#include "code_page.h"

#include <cstdint>

#include "base/nxstring.h"
#include "base/utf8.h"
#include "platform/platform.h"

namespace tessvar {

namespace {

// The units of `text` as UTF-8, all of them, zero units included.
std::string ToUtf8(const norvex::nxstring& text) {
    return norvex::base::Utf16ToUtf8(text.size(), [&](size_t i) { return static_cast<char32_t>(text[i]); });
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, unsigned code_page) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    norvex::nxstring wide;
    if (!norvex::platform::DecodeCodePage(code_page, data, bytes.size(), wide) &&
        !norvex::platform::DecodeCodePage(1252, data, bytes.size(), wide)) {
        return std::string(bytes);
    }
    return ToUtf8(wide);
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    size_t count = bytes.size() / 2;
    auto unit_at = [&](size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    for (size_t i = 0; i < count; ++i) {
        if (unit_at(i) == 0) {
            count = i;
            break;
        }
    }
    return norvex::base::Utf16ToUtf8(count, unit_at);
}

}  // namespace tessvar
