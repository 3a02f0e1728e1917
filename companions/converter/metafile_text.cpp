// EMF and WMF records walked for their text: each record checked against the file before it is read.
#include "metafile_text.h"

#include <cstdint>
#include <vector>

#include "font_charsets.h"
#include "office_text.h"

namespace kavrin {

namespace {

// Extracts the strings that an EMF or WMF picture draws. MetafileKindOf tells the format from the
// first bytes, and ReadMetafileText picks the matching walker. Both walkers go through the records
// in order, take the code page for 8-bit text from font records, and hand each string with its
// vertical position to TextLines. A record that does not fit the file ends the walk, and the text
// found up to there is still returned.
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmrExtCreateFontIndirectW = 82;
constexpr uint32_t kEmrExtTextOutA = 83;
constexpr uint32_t kEmrExtTextOutW = 84;
constexpr uint32_t kEmfSignature = 0x464D4520;   // " EMF"

constexpr uint32_t kWmfPlaceable = 0x9AC6CDD7;
constexpr uint16_t kMetaEof = 0x0000;
constexpr uint16_t kMetaTextOut = 0x0521;
constexpr uint16_t kMetaExtTextOut = 0x0A32;
constexpr uint16_t kMetaCreateFontIndirect = 0x02FB;

// Strings are joined into lines: a new baseline starts a new line.
class TextLines {
public:
    void Add(int32_t baseline, std::u16string_view text) {
        if (text.empty()) return;
        // Strings on one baseline are joined without a space: "Ab" and "c" at 10, then "d" at 30,
        // give "Abc", line feed, "d". Empty strings are dropped earlier and so do not move the
        // baseline.
        if (started_ && baseline != baseline_) out_ += u'\n';
        out_ += text;
        baseline_ = baseline;
        started_ = true;
    }
    std::u16string Take() { return std::move(out_); }

private:
    std::u16string out_;
    int32_t baseline_ = 0;
    bool started_ = false;
};

std::u16string ReadEmf(std::string_view bytes, const CodePageDecoder& decode) {
    TextLines lines;
    int code_page = 0;
    for (size_t at = 0;;) {
        uint32_t type = 0, size = 0;
        // The minimum of 8 covers the type and size fields and makes every turn advance; a size of
        // 0 would otherwise loop forever.
        if (!ReadU32(bytes, at, &type) || !ReadU32(bytes, at + 4, &size) || size < 8 || size % 4 != 0 ||
            size > bytes.size() - at || type == kEmrEof) {
            break;
        }
        const std::string_view record = bytes.substr(at, size);
        if (type == kEmrExtCreateFontIndirectW) {
            // ihFont, then the LOGFONTW: lfCharSet is its 24th byte.
            uint8_t charset = 0;
            if (ReadU8(record, 8 + 4 + 23, &charset)) code_page = CharsetCodePage(charset);
        } else if (type == kEmrExtTextOutW || type == kEmrExtTextOutA) {
            // rclBounds, iGraphicsMode, exScale, eyScale, then the EMRTEXT: ptlReference, nChars, offString.
            uint32_t y = 0, count = 0, offset = 0;
            // The offset counts from the start of the record. Its check against `size` keeps the
            // subtraction below from wrapping.
            if (ReadU32(record, 40, &y) && ReadU32(record, 44, &count) && ReadU32(record, 48, &offset) && offset <= size) {
                const size_t unit = type == kEmrExtTextOutW ? 2 : 1;
                // Divides the room instead of multiplying the count, which could overflow. With a
                // size of 100 and an offset of 76, at most 12 wide characters fit.
                if (count <= (size - offset) / unit) {
                    std::u16string text;
                    if (unit == 2) {
                        for (uint32_t i = 0; i < count; ++i) {
                            uint16_t value = 0;
                            ReadU16(record, offset + 2 * i, &value);
                            text += static_cast<char16_t>(value);
                        }
                    } else {
                        decode(code_page, record.substr(offset, count), text);
                    }
                    lines.Add(static_cast<int32_t>(y), text);
                }
            }
        }
        at += size;
    }
    return lines.Take();
}

std::u16string ReadWmf(std::string_view bytes, const CodePageDecoder& decode) {
    uint32_t key = 0;
    // A placeable file puts 22 bytes before the standard header; both kinds are read alike from
    // there.
    size_t at = ReadU32(bytes, 0, &key) && key == kWmfPlaceable ? 22 : 0;
    uint16_t header_words = 0;
    // The header gives its own length in 16-bit words, at least 9, and the records start right
    // behind it.
    if (!ReadU16(bytes, at + 2, &header_words) || header_words < 9) return u"";
    at += static_cast<size_t>(header_words) * 2;
    TextLines lines;
    int code_page = 0;
    for (;;) {
        uint32_t words = 0;
        uint16_t function = 0;
        // Sizes are in words here, and 3 words are the size and function fields alone. Comparing
        // with half the remaining bytes avoids doubling an unchecked number.
        if (!ReadU32(bytes, at, &words) || !ReadU16(bytes, at + 4, &function) || words < 3 ||
            words > (bytes.size() - at) / 2 || function == kMetaEof) {
            break;
        }
        const std::string_view record = bytes.substr(at, static_cast<size_t>(words) * 2);
        const std::string_view params = record.substr(6);
        if (function == kMetaCreateFontIndirect) {
            uint8_t charset = 0;
            // The charset is byte 13 of the 16-bit LOGFONT, after five 2-byte fields and three
            // single bytes.
            if (ReadU8(params, 13, &charset)) code_page = CharsetCodePage(charset);
        } else if (function == kMetaTextOut) {
            // StringLength, the string padded to a word, then YStart, XStart.
            uint16_t length = 0;
            uint16_t y = 0;
            if (ReadU16(params, 0, &length) && length <= params.size() - 2) {
                // The position follows the padded string: a length of 5 takes 6 bytes, so `after`
                // is 2 + 6 = 8.
                const size_t after = 2 + ((static_cast<size_t>(length) + 1) & ~size_t{1});
                ReadU16(params, after, &y);
                std::u16string text;
                decode(code_page, params.substr(2, length), text);
                // Coordinates are signed, so 0xFFF6 becomes -10.
                lines.Add(static_cast<int16_t>(y), text);
            }
        } else if (function == kMetaExtTextOut) {
            // Y, X, StringLength, fwOpts, the rectangle when clipped or opaque, the string.
            uint16_t y = 0, length = 0, options = 0;
            if (ReadU16(params, 0, &y) && ReadU16(params, 4, &length) && ReadU16(params, 6, &options)) {
                // Either option bit means that an 8-byte rectangle stands before the string, which
                // moves its start from 8 to 16.
                const size_t start = (options & 0x0006) != 0 ? 16 : 8;
                if (start <= params.size() && length <= params.size() - start) {
                    std::u16string text;
                    decode(code_page, params.substr(start, length), text);
                    lines.Add(static_cast<int16_t>(y), text);
                }
            }
        }
        at += record.size();
    }
    return lines.Take();
}

}  // namespace

MetafileKind MetafileKindOf(std::string_view bytes) {
    uint32_t type = 0, signature = 0, key = 0;
    if (ReadU32(bytes, 0, &type) && type == kEmrHeader && ReadU32(bytes, 40, &signature) && signature == kEmfSignature) {
        return MetafileKind::kEmf;
    }
    if (ReadU32(bytes, 0, &key) && key == kWmfPlaceable) return MetafileKind::kWmf;
    uint16_t file_type = 0, header_words = 0;
    // A file without the placeable key has no signature, so type and header length must both
    // match.
    if (ReadU16(bytes, 0, &file_type) && ReadU16(bytes, 2, &header_words) && (file_type == 1 || file_type == 2) &&
        header_words == 9) {
        return MetafileKind::kWmf;
    }
    return MetafileKind::kNone;
}

std::u16string ReadMetafileText(std::string_view bytes, const CodePageDecoder& decode) {
    switch (MetafileKindOf(bytes)) {
        case MetafileKind::kEmf:
            return ReadEmf(bytes, decode);
        case MetafileKind::kWmf:
            return ReadWmf(bytes, decode);
        case MetafileKind::kNone:
            break;
    }
    return u"";
}

}  // namespace kavrin
