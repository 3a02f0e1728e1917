// The settings the searchers and the hit recorder read: first-hit and mark-only modes and the two entry limits.
#pragma once

#include <cstdint>

#include "record/hit_recorder.h"

namespace norvex {

struct MatchOptions {
    bool first_hit = false;            // NORVEX_FLAG_FIRST_HIT: a file ends at its first keyword hit
    bool mark_only = false;            // NORVEX_FLAG_MARK_ONLY: only marked keyword hits are recorded
    int32_t max_matched_times = 0;     // entries after which a file ends; 0 for no limit
    int32_t max_content_summary = 0;   // "Content" per keyword at most this often; 0 for always
};

// The limits a record keeps for one searcher call; `first_hit_only` finishes the file at its first entry.
inline RecordLimits LimitsOf(const MatchOptions& options, int first_hit_only) {
    return RecordLimits{first_hit_only != 0, options.max_matched_times, options.max_content_summary};
}

}  // namespace norvex
