// The UTF-8 keyword forms: their bytes and what the candidate scans look for.
#include "match/exact_search.h"

#include <algorithm>

namespace norvex {

ExactKeywordU MakeExactKeywordU(const std::string& keyword) {
    // Without a zero byte, find returns npos and substr keeps the whole keyword.
    ExactKeywordU result{keyword.substr(0, keyword.find('\0')), {}};
    for (size_t k = 0; k < kExactOffsetsU.size(); ++k) {
        if (kExactOffsetsU[k] < result.bytes.size()) {
            result.scan.at[k].Add(static_cast<uint8_t>(result.bytes[kExactOffsetsU[k]]));
        } else {
            // An offset past the keyword's end accepts every byte, so "ab" is filtered at offsets
            // 0 and 1 only.
            result.scan.at[k].AddAll();
        }
    }
    return result;
}

void AddHitPrefixes(const ExactKeywordU& keyword, PrefixTable& table) {
    uint16_t units[PrefixTable::kPrefixUnits];
    const size_t count = std::min(keyword.bytes.size(), PrefixTable::kPrefixUnits);
    // The uint8_t cast stops sign extension where char is signed: 0xE4 would otherwise become
    // 0xFFE4.
    for (size_t k = 0; k < count; ++k) units[k] = static_cast<uint8_t>(keyword.bytes[k]);
    if (count > 0) table.Add(units, count);
}

}  // namespace norvex
