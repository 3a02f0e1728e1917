// Resetting the file record, its keyword hit counts and the "Result" and "Flag" items of its result record.
#include "record/file_info.h"

#include "text/convert.h"

namespace norvex {

// Keeps the record of the file being scanned: the constructor goes through Reset, so a fresh
// record and a reused one start alike.
CFileInfo::CFileInfo() { Reset(); }

void CFileInfo::Reset() {
    static const uint32_t kNotFound = 0;
    state = STATE_INITIAL;
    value = 0;
    page_index = 0;
    reported_path.clear();
    match_list.Clear();
    result.Clear();
    // Written straight after Clear, so "Result" is the first item and reads 0 until a find;
    // SetResultFound overwrites it in place, as the length is again 4.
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

void CFileInfo::SetResultFound() {
    const uint32_t found = 1;
    result.Set("Result", TLV_NUMBER, sizeof(found), &found);
}

void CFileInfo::AddResultFlag(uint32_t bits) {
    uint32_t flag = 0;
    if (!result.ReadFlag(&flag)) flag = 0;
    flag |= bits;
    result.Set("Flag", TLV_FLAG, sizeof(flag), &flag);
}

void CFileInfo::MarkEncrypted() {
    AddResultFlag(kResultFlagEncrypted);
    SetResultFound();
    // Assigned, not ORed: STATE_INITIAL and STATE_EXCLUDED drop out, leaving 0x19.
    state = STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED;
}

}  // namespace norvex
