// Delivery of result records to the host under the record limit, records of unreadable paths, and progress reports.
#include "engine/norvex.h"
#include "platform/platform.h"

namespace norvex {

int CNorvex::SendResultRecord(CFileInfo& record) {
    CTLVSItem(&record.result, "FilePath").SetWideText(record.reported_path);
    if (record.match_list.size() != 0) {
        CTLVSItem(&record.result, "MatchInfo")
            .SetValue(TLV_ENTRY_LIST, static_cast<uint32_t>(record.match_list.size()), record.match_list.data());
    }
    if (settings_.max_records != 0) {
        bool refused = false;
        {
            std::lock_guard<std::mutex> hold(record_count_lock_);
            if (delivered_records_ >= settings_.max_records) {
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
    return PassToHost(record);
}

int CNorvex::PassToHost(const CFileInfo& record) {
    if (callbacks_.on_result == nullptr || record.result.size() == 0) return 0;
    return callbacks_.on_result(callbacks_.context, NORVEX_RESULT_RECORD, record.result.data(),
                                static_cast<unsigned int>(record.result.size()));
}

void CNorvex::ReportUnreadable(const nxstring& path, int error) {
    if ((settings_.flag & NORVEX_FLAG_REPORT_UNREADABLE) == 0) return;
    CFileInfo record;
    record.AddResultFlag(kResultFlagUnreadable);
    CTLVSItem(&record.result, "FilePath").SetWideText(path);
    CTLVSItem(&record.result, "Unreadable").SetWideText(platform::ErrorText(error));
    DeliverRecord(record, path, DeliveryRule::kUnreadable);
}

int CNorvex::ReportProgress(const nxchar* path, int percent) {
    if (callbacks_.on_progress == nullptr) return 0;
    return callbacks_.on_progress(callbacks_.context, path, percent, 100);
}

}  // namespace norvex
