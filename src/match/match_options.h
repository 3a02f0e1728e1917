// The settings the searchers and the hit recorder read: first-hit and mark-only modes and the two entry limits.
#pragma once

#include <cstdint>

namespace norvex {

struct MatchOptions {
    bool first_hit = false;            // NORVEX_FLAG_FIRST_HIT: a file ends at its first keyword hit
    bool mark_only = false;            // NORVEX_FLAG_MARK_ONLY: only marked keyword hits are recorded
    int32_t max_matched_times = 0;     // entries after which a file ends; 0 for no limit
    int32_t max_content_summary = 0;   // "Content" per keyword at most this often; 0 for always
};

}  // namespace norvex
