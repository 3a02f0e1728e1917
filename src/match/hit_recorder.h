// Writing recorded hits into the file record: "Flag" and "Result", one "MatchInfo" entry each, the summary limit and the finish rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/nxstring.h"
#include "match/match_options.h"
#include "record/file_info.h"

namespace norvex {

// One hit as it goes into its match entry.
struct HitEntry {
    const std::string* keyword = nullptr;   // "Keyword": the keyword's ANSI form
    uint8_t match_type = 0;                 // "MatchText": type 11 or 13
    const void* match_text = nullptr;
    size_t match_bytes = 0;
    bool updates_flag = false;              // ANSI and UTF-16 hits OR their mark into "Flag"
    bool mark = false;
};

// Records the hits of one searcher call.
class HitRecorder {
public:
    HitRecorder(const MatchOptions& options, CFileInfo& record, int first_hit_only);

    // Records `entry`; `make_summary()` is called only when the entry gets a
    // "Content". True when this hit finished the file (state flag 8 added).
    template <class MakeSummary>
    bool Record(const HitEntry& entry, MakeSummary&& make_summary) {
        WriteResult(entry);
        const int count = record_.HitCount(*entry.keyword);
        const bool with_content = WantsContent(count);
        return AddEntry(entry, count, with_content ? make_summary() : nxstring(), with_content);
    }

    // 1 when this call recorded at least one hit.
    int recorded() const { return recorded_ ? 1 : 0; }

private:
    void WriteResult(const HitEntry& entry);
    bool WantsContent(int count) const;
    bool AddEntry(const HitEntry& entry, int count, const nxstring& summary, bool with_content);

    const MatchOptions& options_;
    CFileInfo& record_;
    const bool first_hit_only_;
    bool recorded_ = false;
    int entries_ = -1;   // "MatchInfo" items in the match list; counted on first need
};

}  // namespace norvex
