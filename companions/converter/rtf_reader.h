// The RTF reader: the visible text of a document (groups, skipped destinations, \uN, \'hh in the code page of their font or the document, breaks) as UTF-16.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kavrin {

// Appends the UTF-16 form of `bytes` in Windows code page `code_page` to `out`; the reader hands
// it every run of \'hh bytes (and of literal bytes above 0x7F) whole, so double-byte
// characters stay together.
using CodePageDecoder = std::function<void(int code_page, std::string_view bytes, std::u16string& out)>;

enum class RtfStatus {
    kRead,        // the document's group closed; anything after it is ignored
    kNotRtf,      // the bytes do not begin with "{\rtf"
    kTruncated,   // the input ended inside a group
    kTooDeep,     // groups nested deeper than kMaxRtfDepth
};

inline constexpr size_t kMaxRtfDepth = 65536;

// Paragraphs, line breaks, rows and sections end in '\n', tabs and cells in '\t', pages in '\f'.
// `text` holds what was read also when the status is not kRead.
RtfStatus ReadRtf(std::string_view rtf, const CodePageDecoder& decode, std::u16string& text);

}  // namespace kavrin
