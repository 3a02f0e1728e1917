// What the windowed fuzz targets check: a record written in windows is the whole-text one, byte for byte, or the run aborts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "record/file_info.h"

namespace norvex {

inline std::vector<uint8_t> RecordBytes(const CTransTLVS& list) {
    return std::vector<uint8_t>(list.data(), list.data() + list.size());
}

// Aborts unless the two results and records (match list, result items, state, hit counts) are the same.
inline void AbortUnlessSame(int windowed_result, const CFileInfo& windowed, int whole_result, const CFileInfo& whole) {
    if (windowed_result != whole_result || RecordBytes(windowed.match_list) != RecordBytes(whole.match_list) ||
        RecordBytes(windowed.result) != RecordBytes(whole.result) || windowed.state != whole.state ||
        windowed.keyword_hits != whole.keyword_hits) {
        std::fprintf(stderr, "windowed and whole records differ (results %d and %d, states %u and %u)\n",
                     windowed_result, whole_result, windowed.state, whole.state);
        std::abort();
    }
}

}  // namespace norvex
