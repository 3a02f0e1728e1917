// The exact, case-sensitive keyword search of the UTF-8 searcher.
#pragma once

#include <cstddef>
#include <string>

#include "match/match_text.h"
#include "match/search_result.h"

// A UTF-8 keyword: its bytes up to the first zero byte.
struct ExactKeywordU {
    std::string bytes;
};

ExactKeywordU MakeExactKeywordU(const std::string& keyword);

// The next occurrence whose first byte lies in [from, limit) and that ends
// within text.length; a vectorized scan tests the first and the last byte of
// the keyword before comparing the rest. An empty keyword finds nothing.
FindResult FindKeywordExactU(const AnsiText& text, size_t from, size_t limit, const ExactKeywordU& keyword);
