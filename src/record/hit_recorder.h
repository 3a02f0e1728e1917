// The hit sink of a file record: "Flag" and "Result", one "MatchInfo" entry per hit, the first-hit, entry and summary limits.
#pragma once

#include <cstdint>

#include "record/file_info.h"
#include "record/hit_sink.h"

namespace norvex {

// The per-file limits a record keeps while hits are written into it.
struct RecordLimits {
    bool first_hit_only = false;       // the file ends at its first entry
    int32_t max_matched_times = 0;     // entries after which the file ends; 0 for no limit
    int32_t max_content_summary = 0;   // "Content" per keyword at most this often; 0 for always
};

// Writes the hits of one searcher call into the record; answers kStop for the hit that finished
// the file (state flag 8 added).
class HitRecorder final : public HitSink {
public:
    HitRecorder(const RecordLimits& limits, CFileInfo& record) : limits_(limits), record_(record) {}

    HitAnswer OnHit(const KeywordHit& hit, const HitSummary& summary) override;

    // 1 when this call recorded at least one hit.
    int recorded() const { return recorded_ ? 1 : 0; }

private:
    const RecordLimits limits_;
    CFileInfo& record_;
    bool recorded_ = false;
    int entries_ = -1;   // "MatchInfo" items in the match list; counted on first need
};

}  // namespace norvex
