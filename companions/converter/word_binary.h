// Word 97-2003 binary documents (and the WPS documents of the same form): text by page from the piece table.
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
// kMalformed.
OfficeText ReadWordText(const WordStreams& streams);

}  // namespace kavrin
