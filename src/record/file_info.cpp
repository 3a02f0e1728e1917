// Resetting the file record and reading its keyword hit counts.
#include "record/file_info.h"

#include "text/convert.h"

CFileInfo::CFileInfo() { Reset(); }

void CFileInfo::Reset() {
    static const uint32_t kNotFound = 0;
    state = STATE_INITIAL;
    value = 0;
    page_index = 0;
    reported_path.clear();
    match_list.Clear();
    result.Clear();
    result.Set("Result", TLV_NUMBER, sizeof(kNotFound), &kNotFound);
    picture_output = 0;
    keyword_hits.clear();
}

int CFileInfo::HitCount(const std::string& keyword) const {
    for (const auto& [key, count] : keyword_hits) {
        if (EqualsNoCase(key, keyword)) return count;
    }
    return 0;
}
