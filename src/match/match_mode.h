// Matcher and text modes: the encodings a buffer is searched in or decoded from.
#pragma once

#include <cstdint>

namespace norvex {

enum MatchMode : uint32_t {
    MATCH_ANSI = 1,
    MATCH_UTF16 = 2,
    MATCH_UTF8 = 4,
    // With the others: the buffer is a block of a file read as it stands (any
    // data, zero bytes included), so the UTF-8 search reads all of it, and an
    // ANSI hit in a block of UTF-8 text takes its summary in UTF-8.
    MATCH_RAW_BLOCK = 8,
};

}  // namespace norvex
