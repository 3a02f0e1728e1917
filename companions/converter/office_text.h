// The text the binary office readers (Word, Excel, PowerPoint) take out of their streams, page by page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// One piece of text and the page (Word page, sheet or slide number, from 1) it belongs to. A
// page may have more than one piece (a slide and its notes, a document's headers).
struct PageText {
    int page = 1;
    std::u16string text;
};

struct OfficeText {
    enum class Status { kRead, kEncrypted, kMalformed };
    Status status = Status::kMalformed;
    std::string problem;          // what was wrong, for kMalformed
    std::vector<PageText> pages;  // in page order; empty pieces are left out

    static OfficeText Malformed(std::string problem) {
        OfficeText text;
        text.problem = std::move(problem);
        return text;
    }
    static OfficeText Encrypted() {
        OfficeText text;
        text.status = Status::kEncrypted;
        return text;
    }
};

// Little-endian reads checked against the end of the bytes: false (and nothing stored) when the
// value does not lie wholly inside.
inline bool ReadU8(std::string_view bytes, size_t at, uint8_t* value) {
    if (at >= bytes.size()) return false;
    *value = static_cast<uint8_t>(bytes[at]);
    return true;
}

inline bool ReadU16(std::string_view bytes, size_t at, uint16_t* value) {
    if (at > bytes.size() || bytes.size() - at < 2) return false;
    *value = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
    return true;
}

inline bool ReadU32(std::string_view bytes, size_t at, uint32_t* value) {
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    *value = v;
    return true;
}

inline bool ReadF64(std::string_view bytes, size_t at, double* value) {
    if (at > bytes.size() || bytes.size() - at < 8) return false;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    std::memcpy(value, &v, sizeof(v));
    return true;
}

// Appends the UTF-16 form of `bytes` in Windows code page `code_page` to `out` (0: the ANSI
// default); the readers hand it whole runs, so double-byte characters stay together.
using CodePageDecoder = std::function<void(int code_page, std::string_view bytes, std::u16string& out)>;

// `bytes` in `code_page` through `decode`; without a decoder, Windows-1252.
std::u16string DecodeBytes(std::string_view bytes, int code_page, const CodePageDecoder& decode);

// The ANSI code page of a Windows language id (the lid of a Word 6/95 FIB): 936 for Chinese
// (PRC, Singapore), 950 (Taiwan, Hong Kong, Macao), 932, 949, the Cyrillic, Central European,
// Greek, Turkish, Hebrew, Arabic, Baltic, Thai and Vietnamese pages, else 1252.
int LanguageCodePage(uint16_t lid);

// A header or footer without its formatting codes: "&L", "&C" and "&R" open a section (a space
// here), "&&" is an ampersand, "&\"font,style\"", "&<size>" and "&K<colour>" are dropped with the
// other one-letter codes (page number, date, sheet name, bold ...). Workbooks of every form code
// their headers and footers so.
std::u16string HeaderFooterText(std::u16string_view coded);

// True when `text` holds something other than white space and control characters.
bool HasVisibleText(std::u16string_view text);

// Appends `count` characters stored at `at` either as UTF-16LE units or, when `compressed`, as
// single bytes that are the low halves of UTF-16 units (the form BIFF8 and PowerPoint use).
// The caller has checked that they lie inside `bytes`.
void AppendUnits(std::u16string& out, std::string_view bytes, size_t at, size_t count, bool compressed);

}  // namespace kavrin
