// The exact, case-sensitive keyword form of the UTF-8 searcher.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "match/bucket_scan.h"
#include "match/match_text.h"
#include "match/prefix_table.h"

namespace norvex {

// A UTF-8 keyword: its bytes up to the first zero byte, compared exactly,
// except that the skip characters it holds after its first other character
// stand for any run of skip characters in the text, none included.
struct ExactKeywordU {
    std::string bytes;           // the keyword without those skip characters
    std::vector<size_t> gaps;    // offsets in `bytes` where they stood (not at its end), ascending
    KeywordBytes scan;           // for the bucket scan at kExactOffsetsU

    bool loose() const { return !gaps.empty(); }
    // The bytes every hit begins with.
    size_t HeadLength() const { return gaps.empty() ? bytes.size() : gaps.front(); }
};

inline const std::vector<size_t> kExactOffsetsU = {0, 1, 2, 3};

ExactKeywordU MakeExactKeywordU(const std::string& keyword);

// Compares a loose keyword with the text at `start`, stepping over runs of
// skip characters at its gaps; the text ends at `text.length`. True with the
// span on a hit.
bool MatchLooseU(const AnsiText& text, size_t start, const ExactKeywordU& keyword, size_t* span);

// True when `a` and `b` add the same bytes to a table: both begin every hit
// with the same kPrefixUnits bytes or more.
bool SameHitPrefixes(const ExactKeywordU& a, const ExactKeywordU& b);
// Adds the keyword's first bytes to a kExactBytes table.
void AddHitPrefixes(const ExactKeywordU& keyword, PrefixTable& table);

}  // namespace norvex
