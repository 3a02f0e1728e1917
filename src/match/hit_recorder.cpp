// Recording matcher hits into the file record.
#include "match/hit_recorder.h"

#include "record/tlv.h"

namespace norvex {

HitRecorder::HitRecorder(const MatchOptions& options, CFileInfo& record, int first_hit_only)
    : options_(options), record_(record), first_hit_only_(first_hit_only != 0) {}

void HitRecorder::WriteResult(const HitEntry& entry) {
    if (entry.updates_flag) record_.AddResultFlag(entry.mark ? kResultFlagMark : 0);
    record_.SetResultFound();
}

// `count` is the number of hits stored for this keyword before the current one, so a limit of 3
// gives content at counts 0, 1 and 2; a limit of 0 means no limit.
bool HitRecorder::WantsContent(int count) const {
    return options_.max_content_summary == 0 || count < options_.max_content_summary;
}

bool HitRecorder::AddEntry(const HitEntry& entry, int count, const nxstring& summary, bool with_content) {
    const std::string page = std::to_string(record_.page_index);
    CTransTLVS item;
    item.Append("Keyword", TLV_ANSI, static_cast<uint32_t>(entry.keyword->size()), entry.keyword->data());
    item.Append("MatchText", entry.match_type, static_cast<uint32_t>(entry.match_bytes), entry.match_text);
    item.Append("PageIndex", TLV_ANSI, static_cast<uint32_t>(page.size()), page.data());
    if (with_content) {
        item.Append("Content", TLV_WIDE, static_cast<uint32_t>(summary.size() * sizeof(nxchar)), summary.data());
    }
    record_.keyword_hits[*entry.keyword] = count + 1;

    // Counting must come before the append, or the new entry would be counted here and again by
    // the increment below.
    if (entries_ < 0) entries_ = record_.match_list.CountEntries();
    if (record_.match_list.Append("MatchInfo", TLV_ENTRY, static_cast<uint32_t>(item.size()), item.data())) {
        ++entries_;
    }
    recorded_ = true;
    // Plain assignment drops a finished bit left by an earlier hit, so the addition below cannot
    // carry into another bit.
    record_.state = STATE_FOUND;

    // The finished bit is added once, whichever rule ends the file.
    const int32_t max_matched = options_.max_matched_times;
    // A maximum of 0 turns the entry limit off; first_hit_only_ finishes the file on any hit, even
    // when the append failed.
    const bool finished = (max_matched != 0 && entries_ + 1 >= max_matched) || first_hit_only_;
    if (finished) record_.state += STATE_FINISHED;
    return finished;
}

}  // namespace norvex
