// Text conversions of the norvex-scan host: UTF-16 and UTF-8 through the shared encoder, file names as bytes (GBK: host_system).
#include "text_codec.h"

#include "base/utf8.h"

namespace nxscan {

// Converts between byte strings and UTF-16 under two policies. Text conversions replace what is
// malformed or, in Utf8ToUtf16, refuse it; the file name pair instead carries each bad byte
// through as a lone surrogate, so 0xFF travels as 0xDCFF and comes back as 0xFF. Utf16LeToFileName
// cuts its input at those units and hands the stretches between them to Utf16LeToUtf8.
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

std::u16string FileNameToUtf16(const std::string& name) {
    std::u16string out;
    const auto* s = reinterpret_cast<const uint8_t*>(name.data());
    for (size_t i = 0; i < name.size();) {
        const norvex::base::Utf8Sequence c = norvex::base::ReadUtf8Sequence(s + i, name.size() - i);
        if (s[i] >= 0x80 && !c.well_formed) {
            // Only one byte is consumed, and reading restarts at the next, so a valid sequence
            // right after a bad byte is still recognised.
            out += static_cast<char16_t>(0xDC00 + s[i++]);
            continue;
        }
        norvex::base::AppendUtf16(out, s[i] < 0x80 ? s[i] : c.code_point);
        i += s[i] < 0x80 ? 1 : c.length;
    }
    return out;
}

std::string Utf16LeToFileName(const uint8_t* bytes, size_t length) {
    std::string out;
    size_t start = 0;   // the first unit not yet converted
    const auto unit = [bytes](size_t i) { return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    const size_t units = length / 2;
    // The extra pass at i == units flushes the stretch after the last raw byte; the i < units
    // tests keep it from reading a unit there.
    for (size_t i = 0; i <= units; ++i) {
        // After a high surrogate such a unit is half of a pair, not a raw byte: D83D DC80 stays
        // the one character U+1F480.
        const bool raw_byte = i < units && unit(i) >= 0xDC80 && unit(i) <= 0xDCFF &&
                              (i == 0 || unit(i - 1) < 0xD800 || unit(i - 1) > 0xDBFF);
        if (!raw_byte && i < units) continue;
        out += Utf16LeToUtf8(bytes + 2 * start, 2 * (i - start));
        if (raw_byte) out += static_cast<char>(unit(i) - 0xDC00);
        start = i + 1;
    }
    return out;
}

bool IsUtf8(const std::string& text) {
    std::u16string ignored;
    return Utf8ToUtf16(text, ignored);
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
        // On failure `out` keeps the part converted so far, so the return value has to be checked
        // before using it.
        if (!c.well_formed) return false;
        norvex::base::AppendUtf16(out, c.code_point);
        i += c.length;
    }
    return true;
}

}  // namespace nxscan
