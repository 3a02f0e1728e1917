// The exact, case-sensitive keyword comparison of the UTF-8 searcher.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "match/bucket_scan.h"
#include "match/match_text.h"
#include "match/prefix_table.h"
#include "match/search_result.h"

namespace norvex {

// A UTF-8 keyword: its bytes up to the first zero byte.
struct ExactKeywordU {
    std::string bytes;
    KeywordBytes scan;   // for the bucket scan at kExactOffsetsU
};

inline const std::vector<size_t> kExactOffsetsU = {0, 1, 2, 3};

ExactKeywordU MakeExactKeywordU(const std::string& keyword);

// Adds the keyword's first bytes to a kExactBytes table.
void AddHitPrefixes(const ExactKeywordU& keyword, PrefixTable& table);

// The comparison at one start of a text that ends at text.length: kHit, kNone,
// or kEnd when the keyword no longer fits (an empty keyword finds nothing).
FindStatus MatchExactU(const AnsiText& text, size_t start, const ExactKeywordU& keyword);

}  // namespace norvex
