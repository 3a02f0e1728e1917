// Helpers the binary office readers share: visible-text test and the two character forms of their strings.
#include "office_text.h"

namespace kavrin {

bool HasVisibleText(std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit > u' ' && unit != 0x00A0 && unit != 0x3000 && unit != 0xFEFF) return true;
    }
    return false;
}

void AppendUnits(std::u16string& out, std::string_view bytes, size_t at, size_t count, bool compressed) {
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) {
        if (compressed) {
            out += static_cast<char16_t>(static_cast<uint8_t>(bytes[at + i]));
        } else {
            out += static_cast<char16_t>(static_cast<uint8_t>(bytes[at + 2 * i]) |
                                         (static_cast<uint8_t>(bytes[at + 2 * i + 1]) << 8));
        }
    }
}

}  // namespace kavrin
