// CFileInfo, the record of the one file being scanned: state flags, match list, result record and hit counts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/nxstring.h"
#include "record/tlv.h"

namespace norvex {

// State flags of a file record.
enum FileState : uint32_t {
    STATE_FOUND = 0x1,
    STATE_INITIAL = 0x2,
    STATE_EXCLUDED = 0x4,
    STATE_FINISHED = 0x8,
    STATE_ENCRYPTED = 0x10,
    STATE_STOP_BITS = STATE_EXCLUDED | STATE_FINISHED,
};

// Bits of the result record's "Flag".
inline constexpr uint32_t kResultFlagMark = 0x1;        // a hit stands next to a classification mark
inline constexpr uint32_t kResultFlagEncrypted = 0x2;   // the file could not be read: it is encrypted
inline constexpr uint32_t kResultFlagUnreadable = 0x4;  // the file or folder could not be opened at all

// Everything known about the one file being scanned.
class CFileInfo {
public:
    CFileInfo();
    virtual ~CFileInfo() = default;

    void Reset();
    // Count of the first key equal to `keyword` without regard to ASCII case.
    int HitCount(const std::string& keyword) const;
    bool Stopped() const { return (state & STATE_STOP_BITS) != 0; }
    // "Result" 1: the result record reports a find.
    void SetResultFound();
    // ORs `bits` into the result record's "Flag", which is added as 0 first when missing.
    void AddResultFlag(uint32_t bits);
    // Reports the file as unreadable because encrypted: "Flag" 2 added, "Result" 1, found and finished.
    void MarkEncrypted();

    uint32_t value = 0;            // bit 0: delete after scan
    nxstring reported_path;        // "FilePath"
    uint32_t state = STATE_INITIAL;
    CTransTLVS match_list;         // one "MatchInfo" item per recorded hit
    CTransTLVS result;             // the record delivered to the host
    int32_t page_index = 0;
    uint32_t picture_output = 0;
    std::map<std::string, int32_t> keyword_hits;
};

}  // namespace norvex
