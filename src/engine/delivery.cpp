// Delivery of result records to the host under the record limit, and progress reports.
#include "engine/norvex.h"

int CNorvex::SendResultRecord(CFileInfo& record) {
    CTLVSItem(&record.result, "FilePath").SetWideText(record.reported_path);
    if (record.match_list.size() != 0) {
        CTLVSItem(&record.result, "MatchInfo")
            .SetValue(TLV_ENTRY_LIST, static_cast<uint32_t>(record.match_list.size()), record.match_list.data());
    }
    if (m_nMaxRecords != 0) {
        bool refused = false;
        {
            std::lock_guard<std::mutex> hold(record_count_lock_);
            if (delivered_records_ >= m_nMaxRecords) {
                refused = true;
            } else {
                ++delivered_records_;
            }
        }
        if (refused) {
            RequestStop();
            return 0;
        }
    }
    if (on_result_ == nullptr || record.result.size() == 0) return 0;
    return on_result_(context_, NORVEX_RESULT_RECORD, record.result.data(),
                      static_cast<unsigned int>(record.result.size()));
}

int CNorvex::ReportProgress(const nxchar* path, int percent) {
    if (on_progress_ == nullptr) return 0;
    return on_progress_(context_, path, percent, 100);
}
