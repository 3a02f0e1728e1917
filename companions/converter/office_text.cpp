// Helpers the binary office readers share: visible-text test, the two character forms of their strings, 8-bit text in its code page.
#include "office_text.h"

#include <algorithm>

namespace kavrin {

bool HasVisibleText(std::u16string_view text) {
    for (const char16_t unit : text) {
        if (unit > u' ' && unit != 0x00A0 && unit != 0x3000 && unit != 0xFEFF) return true;
    }
    return false;
}

std::u16string DecodeBytes(std::string_view bytes, int code_page, const CodePageDecoder& decode) {
    std::u16string text;
    if (decode) {
        decode(code_page, bytes, text);
        return text;
    }
    // Windows-1252 for 0x80-0x9F; the other bytes are Latin-1.
    static const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        text += (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte);
    }
    return text;
}

int LanguageCodePage(uint16_t lid) {
    switch (lid) {
        case 0x0804:
        case 0x1004:
            return 936;
        case 0x0404:
        case 0x0C04:
        case 0x1404:
            return 950;
        default:
            break;
    }
    switch (lid & 0x03FF) {
        case 0x11: return 932;
        case 0x12: return 949;
        case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: return 1251;
        case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24: return 1250;
        case 0x08: return 1253;
        case 0x1F: return 1254;
        case 0x0D: return 1255;
        case 0x01: case 0x20: case 0x29: return 1256;
        case 0x25: case 0x26: case 0x27: return 1257;
        case 0x1E: return 874;
        case 0x2A: return 1258;
        default: return 1252;
    }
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

std::u16string HeaderFooterText(std::u16string_view coded) {
    std::u16string text;
    for (size_t i = 0; i < coded.size(); ++i) {
        if (coded[i] != u'&' || i + 1 == coded.size()) {
            text += coded[i];
            continue;
        }
        const char16_t code = coded[++i];
        if (code == u'&') {
            text += u'&';
        } else if (code == u'L' || code == u'C' || code == u'R') {
            if (!text.empty() && text.back() != u' ') text += u' ';
        } else if (code == u'"') {
            while (i + 1 < coded.size() && coded[i + 1] != u'"') ++i;
            ++i;
        } else if (code >= u'0' && code <= u'9') {
            while (i + 1 < coded.size() && coded[i + 1] >= u'0' && coded[i + 1] <= u'9') ++i;
        } else if (code == u'K') {
            i = std::min(coded.size() - 1, i + 6);   // RRGGBB, or a theme colour of the same length
        }
    }
    return text;
}

}  // namespace kavrin
