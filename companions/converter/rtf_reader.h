// The RTF reader: the visible text of a document (groups, skipped destinations, \uN, \'hh in the code page of their font or the document, breaks) as UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "office_text.h"

namespace kavrin {

// The reader hands its CodePageDecoder every run of \'hh bytes (and of literal bytes above 0x7F)
// whole, so double-byte characters stay together.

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
