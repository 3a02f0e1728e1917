// The per-file scan, the per-file driver with its routing table, and the delivery rule.
#include "engine/archive_members.h"
#include "engine/engine_services.h"
#include "engine/norvex.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "routes/registry.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// A file the scan cannot open (no access, vanished) is named in the log, since its routes
// then find nothing in it without a word; false for such a file.
bool OpensOrIsLogged(const nxstring& path) {
    platform::InputFile file;
    const int error = file.Open(path);
    if (error == 0) return true;
    NX_LOG(LOG_W, "CNorvex::ScanFile", NX("Open(%ws) Failed, Error %d.\n"), path.c_str(), error);
    return false;
}

}  // namespace

int CNorvex::ScanFile(CThreadContext& context, const nxstring& path, CFileInfo& record) {
    if (IsStopScan()) return 0;
    int result = 0;
    try {
        const nxstring ext = ExtensionOf(path);
        if (InList(kArchiveExtensions, ext)) {
            // An archive that cannot be opened is missing, not unreadable: nothing is reported.
            if (OpensOrIsLogged(path)) result = RunRoute(ArchiveRoute(), context, path, record, 0);
        } else if (InList(kImageExtensions, ext) || InList(kDocumentExtensions, ext) ||
                   ((settings_.flag & NORVEX_FLAG_ALL_FILE_TYPES) != 0 && IsOtherScannable(path))) {
            OpensOrIsLogged(path);   // the file name may still match
            result = ScanFileData(context, path, record, 0);
        }
    } catch (...) {
        // A file too big to convert in memory (or any other failure in a route) ends
        // only this file, not the walk or the thread that scans it.
        NX_LOG(LOG_E, "CNorvex::ScanFile", NX("Exception caught!\n"));
        result = 0;
    }
    DeleteIfHandedOver(path, record.value);
    return result;
}

int CNorvex::ScanFileData(CThreadContext& context, const nxstring& path, CFileInfo& record, uint32_t text_mode) {
    WaitWhilePaused();
    if (IsStopScan()) return 0;
    int result = 0;
    if ((settings_.flag & NORVEX_FLAG_CONTENT_SCAN) != 0) {
        if (path.find_last_of(NX('.')) == nxstring::npos) return 0;
        result = RouteByExtension(context, path, record, text_mode);
    }
    if ((settings_.flag & NORVEX_FLAG_FILE_NAME_MATCH) != 0 && !record.Stopped() && FileNameMatch(path.c_str(), record) != 0) {
        result = 1;
    }
    return result;
}

int CNorvex::RouteByExtension(CThreadContext& context, const nxstring& path, CFileInfo& record,
                              uint32_t text_mode) {
    return RunRoute(RouteFor(ExtensionOf(path)), context, path, record, text_mode);
}

int CNorvex::RunRoute(const Route& route, CThreadContext& context, const nxstring& path, CFileInfo& record,
                      uint32_t text_mode) {
    EngineArchiveMembers archive(*this, context);
    WorkerServices services(*this, context);
    RouteContext route_context{route,     *this,   text_mode, settings_.bytes_find, context.worker_buffer(),
                               archive, services};
    const int found = route.scan != nullptr ? route.scan(route_context, path, record) : 0;
    // No fallback step starts after a stop.
    if (found != 0 || route.converter_switch == nullptr || IsStopScan()) return found;
    return ScanFileDataTR(route_context, path, record, route.converter_switch);
}

int CNorvex::ParseFile(const nxchar* path, const nxchar* reported_path, uint32_t value) {
    std::lock_guard<std::recursive_mutex> hold(single_file_lock_);
    CFileInfo record;
    record.reported_path = reported_path;
    record.value = value;
    const int result = ScanFile(single_context_, path, record);
    if (IsDeliveredFind(record, path)) SendResultRecord(record);
    return result;
}

int CNorvex::PushFile(const nxchar* path, const nxchar* reported_path, uint32_t value) {
    // A file no parse thread could ever take is refused, not queued.
    if (!initialized()) {
        NX_LOG(LOG_E, "CNorvex::PushFile", NX("Initialize Failed!\n"));
        return 0;
    }
    if (*path == 0 || *reported_path == 0) {
        NX_LOG(LOG_E, "CNorvex::PushFile", NX("Invalid Parameter!\n"));
        return 0;
    }
    const nxstring file(path);
    return queue_.Push(file, reported_path, value, ClassifyQueueType(file));
}

uint32_t CNorvex::QueueCount() { return queue_.Count(); }

void CNorvex::DeliverScannedFile(CFileInfo& record, const nxstring& scanned_path) {
    if ((record.state & STATE_FOUND) != 0) {
        if ((record.state & STATE_ENCRYPTED) != 0) {
            counters_.encrypted.fetch_add(1);
            SendResultRecord(record);
        } else {
            counters_.hits.fetch_add(1);
            if (IsDeliveredFind(record, scanned_path)) SendResultRecord(record);
        }
        return;
    }
    if ((settings_.flag & NORVEX_FLAG_DELIVER_PICTURES) != 0 &&
        (InList(kImageExtensions, ExtensionOf(record.reported_path)) || record.picture_output != 0)) {
        SendResultRecord(record);
    }
}

bool IsDeliveredFind(const CFileInfo& record, const nxstring& scanned_path) {
    if ((record.state & STATE_FOUND) == 0) return false;
    return (record.state & STATE_ENCRYPTED) != 0 || !InList(kArchiveExtensions, ExtensionOf(scanned_path));
}

}  // namespace norvex
