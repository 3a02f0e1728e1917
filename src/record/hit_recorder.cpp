// Recording keyword hits into the file record.
#include "record/hit_recorder.h"

#include "record/tlv.h"

namespace norvex {

HitAnswer HitRecorder::OnHit(const KeywordHit& hit, const HitSummary& summary) {
    if (hit.updates_flag) record_.AddResultFlag(hit.mark ? kResultFlagMark : 0);
    record_.SetResultFound();
    const int count = record_.HitCount(*hit.keyword);
    const bool with_content = limits_.max_content_summary == 0 || count < limits_.max_content_summary;

    const std::string page = std::to_string(record_.page_index);
    CTransTLVS item;
    item.Append("Keyword", TLV_ANSI, static_cast<uint32_t>(hit.keyword->size()), hit.keyword->data());
    item.Append("MatchText", hit.match_type, static_cast<uint32_t>(hit.match_bytes), hit.match_text);
    item.Append("PageIndex", TLV_ANSI, static_cast<uint32_t>(page.size()), page.data());
    if (with_content) {
        const nxstring text = summary.Text();
        item.Append("Content", TLV_WIDE, static_cast<uint32_t>(text.size() * sizeof(nxchar)), text.data());
    }
    record_.keyword_hits[*hit.keyword] = count + 1;

    if (entries_ < 0) entries_ = record_.match_list.CountEntries();
    if (record_.match_list.Append("MatchInfo", TLV_ENTRY, static_cast<uint32_t>(item.size()), item.data())) {
        ++entries_;
    }
    recorded_ = true;
    record_.state = STATE_FOUND;

    // The finished bit is added once, whichever rule ends the file.
    const int32_t max_matched = limits_.max_matched_times;
    const bool finished = (max_matched != 0 && entries_ + 1 >= max_matched) || limits_.first_hit_only;
    if (finished) record_.state += STATE_FINISHED;
    return finished ? HitAnswer::kStop : HitAnswer::kGoOn;
}

}  // namespace norvex
