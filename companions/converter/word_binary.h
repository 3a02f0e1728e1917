// Word 97-2003 binary documents (and the WPS documents of the same form), and Word 6/95 ones: text by page from the piece table.
#pragma once

#include <string_view>

#include "office_text.h"

namespace kavrin {

// The streams of one document as the compound file holds them.
struct WordStreams {
    std::string_view word_document;   // "WordDocument"
    std::string_view table0;          // "0Table" (may be empty)
    std::string_view table1;          // "1Table" (may be empty)
};

// The main text split into pages at page and section breaks (character 0x0C); the other stories
// (footnotes, headers and footers, comments, endnotes, text boxes) follow as one more piece of
// page 1. Field instructions are left out and their results kept. A document whose FIB says it
// is encrypted gives kEncrypted; a FIB or piece table that does not fit its streams gives
// kMalformed. Word 6/95 documents keep their 8-bit text in the code page of their language,
// which `decode` reads (Windows-1252 without one); their pages split at 0x0C only.
OfficeText ReadWordText(const WordStreams& streams, const CodePageDecoder& decode = nullptr);

}  // namespace kavrin
