// Comparing UTF-8 keywords byte for byte.
#include "match/exact_search.h"

#include <algorithm>
#include <cstring>

namespace norvex {

ExactKeywordU MakeExactKeywordU(const std::string& keyword) {
    ExactKeywordU result{keyword.substr(0, keyword.find('\0')), {}};
    for (size_t k = 0; k < kExactOffsetsU.size(); ++k) {
        if (kExactOffsetsU[k] < result.bytes.size()) {
            result.scan.at[k].Add(static_cast<uint8_t>(result.bytes[kExactOffsetsU[k]]));
        } else {
            result.scan.at[k].AddAll();
        }
    }
    return result;
}

void AddHitPrefixes(const ExactKeywordU& keyword, PrefixTable& table) {
    uint16_t units[PrefixTable::kPrefixUnits];
    const size_t count = std::min(keyword.bytes.size(), PrefixTable::kPrefixUnits);
    for (size_t k = 0; k < count; ++k) units[k] = static_cast<uint8_t>(keyword.bytes[k]);
    if (count > 0) table.Add(units, count);
}

FindStatus MatchExactU(const AnsiText& text, size_t start, const ExactKeywordU& keyword) {
    const size_t length = keyword.bytes.size();
    if (length == 0 || start > text.length || text.length - start < length) return FindStatus::kEnd;
    return std::memcmp(text.data + start, keyword.bytes.data(), length) == 0 ? FindStatus::kHit : FindStatus::kNone;
}

}  // namespace norvex
