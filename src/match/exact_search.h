// The exact, case-sensitive keyword form of the UTF-8 searcher.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "match/bucket_scan.h"
#include "match/prefix_table.h"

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

}  // namespace norvex
