// The per-file scan, the per-file driver over the registry of routes, the re-entry of produced files, and the delivery rule.
#include "engine/engine_worker.h"
#include "engine/norvex.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "routes/registry.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

NX_LOG_UNIT("norvex");


// Opens the file to scan into `file`. One the scan cannot open (no access, vanished) is named in
// the log and reported to a host that asks for it, since its routes then find nothing in it
// without a word; false for such a file.
bool CNorvex::OpensOrIsReported(const nxstring& path, platform::InputFile& file) {
    const int error = file.Open(path);
    if (error == 0) return true;
    NX_LOG(LOG_W, "CNorvex::ScanFile", NX("Open(%ws) Failed, Error %d.\n"), path.c_str(), error);
    ReportUnreadable(path, error);
    return false;
}

namespace {

// A file produced past the nesting bound is not opened: its record reports it unreadable
// ("Flag" bit 2, "Result" 1, found, finished and encrypted); 1.
int RefusePastBound(const nxstring& path, CFileInfo& record) {
    NX_LOG(LOG_E, "CNorvex::ScanFile", NX("Nested deeper than %d levels: %ws\n"), kMaxNestingDepth,
           record.reported_path.c_str());
    record.AddResultFlag(kResultFlagEncrypted);
    record.SetResultFound();
    record.state = STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED;
    DeleteIfHandedOver(path, record.value);
    return 1;
}

}  // namespace

int CNorvex::ScanFile(CThreadContext& context, const nxstring& path, CFileInfo& record, bool read_any_type) {
    ScanContext scan(*this, record, settings_.file_budget);
    return ScanFile(context, scan, path, record, read_any_type);
}

int CNorvex::ScanFileData(CThreadContext& context, const nxstring& path, CFileInfo& record, uint32_t text_mode) {
    ScanContext scan(*this, record, settings_.file_budget);
    return ScanFileData(context, scan, path, record, text_mode);
}

int CNorvex::ScanFile(CThreadContext& context, ScanContext& scan, const nxstring& path, CFileInfo& record,
                      bool read_any_type) {
    if (IsStopScan()) return 0;
    int result = 0;
    try {
        const nxstring ext = ExtensionOf(path);
        const Route& route = RouteFor(ext, RouteStage::kPerFileScan);
        // Opened once: the routes read the file opened here or by the walk (pinned), without a
        // second look-up.
        const bool walked = platform::PinnedPath::Find(path) != nullptr;
        platform::InputFile file;
        const auto opens = [&] { return walked || OpensOrIsReported(path, file); };
        if (route.stage == RouteStage::kPerFileScan) {
            // An archive that cannot be opened is missing, not unreadable: nothing is reported.
            if (opens()) {
                const platform::PinnedPath pinned(path, file, platform::PinnedPath::Guard::kOpenedFile);
                result = RunRoute(route, context, scan, path, record, 0);
            }
        } else if (DriverTakes(path)) {
            opens();   // the file name may still match
            const platform::PinnedPath pinned(path, file, platform::PinnedPath::Guard::kOpenedFile);
            result = ScanFileData(context, scan, path, record, 0);
        } else if (read_any_type && opens()) {
            // no route knows it: read raw
            const platform::PinnedPath pinned(path, file, platform::PinnedPath::Guard::kOpenedFile);
            result = RunRoute(RouteFor(ext, RouteStage::kDriver), context, scan, path, record, 0);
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

int CNorvex::ScanFileData(CThreadContext& context, ScanContext& scan, const nxstring& path, CFileInfo& record,
                          uint32_t text_mode) {
    WaitWhilePaused();
    if (IsStopScan()) return 0;
    int result = 0;
    if ((settings_.flag & NORVEX_FLAG_CONTENT_SCAN) != 0) {
        // A file without an extension is read (as raw data) only when every type is wanted.
        if ((settings_.flag & NORVEX_FLAG_ALL_FILE_TYPES) == 0 && ExtensionOf(path).empty()) return 0;
        result = RunRoute(RouteFor(ExtensionOf(path), RouteStage::kDriver), context, scan, path, record, text_mode);
    }
    if (MatchFileNameIfAsked(path, record) != 0) result = 1;
    return result;
}

int CNorvex::ScanFileData(CThreadContext& context, ScanContext& scan, const nxstring& path, const MemoryFile& bytes,
                          CFileInfo& record, uint32_t text_mode) {
    WaitWhilePaused();
    if (IsStopScan()) return 0;
    int result = 0;
    const Route& route = RouteFor(ExtensionOf(path), RouteStage::kDriver);
    if ((settings_.flag & NORVEX_FLAG_CONTENT_SCAN) != 0 && route.ReadsBytes()) {
        EngineWorker worker(*this, context);
        RouteContext route_context{route, worker, scan, text_mode, settings_.bytes_find, context.worker_buffer()};
        result = route.scan_bytes(route_context, path, bytes, record);
    }
    if (MatchFileNameIfAsked(path, record) != 0) result = 1;
    return result;
}

int CNorvex::ScanFileBytes(CThreadContext& context, ScanContext& scan, const nxstring& name, const MemoryFile& bytes,
                           CFileInfo& record) {
    if (IsStopScan()) return 0;
    const Route& first = RouteFor(ExtensionOf(name), RouteStage::kPerFileScan);
    const bool archive = first.stage == RouteStage::kPerFileScan;
    if (!archive && !DriverTakes(name)) return 0;
    WaitWhilePaused();
    if (IsStopScan()) return 0;
    int result = 0;
    try {
        // An archive goes to its route as the per-file scan sends it; any other file as the driver does.
        const Route& route = archive ? first : RouteFor(ExtensionOf(name), RouteStage::kDriver);
        if ((archive || (settings_.flag & NORVEX_FLAG_CONTENT_SCAN) != 0) && route.ReadsBytes()) {
            EngineWorker worker(*this, context);
            RouteContext route_context{route, worker, scan, 0, settings_.bytes_find, context.worker_buffer()};
            result = route.scan_bytes(route_context, name, bytes, record);
        }
        if (!archive && MatchFileNameIfAsked(name, record) != 0) result = 1;
    } catch (...) {
        NX_LOG(LOG_E, "CNorvex::ScanFile", NX("Exception caught!\n"));
        result = 0;
    }
    return result;
}

bool CNorvex::DriverTakes(const nxstring& path) const {
    const nxstring ext = ExtensionOf(path);
    // A document type of the host's own list that no built-in list holds (csv) is read by the
    // route of its extension, raw text for most: the host asked for it.
    return InList(kImageExtensions, ext) || InList(kDocumentExtensions, ext) || IsDocType(path) != 0 ||
           ((settings_.flag & NORVEX_FLAG_ALL_FILE_TYPES) != 0 && IsOtherScannable(path));
}

int CNorvex::MatchFileNameIfAsked(const nxstring& path, CFileInfo& record) {
    if ((settings_.flag & NORVEX_FLAG_FILE_NAME_MATCH) == 0 || record.Stopped()) return 0;
    return FileNameMatch(path.c_str(), record);
}

int CNorvex::RunRoute(const Route& route, CThreadContext& context, ScanContext& scan, const nxstring& path,
                      CFileInfo& record, uint32_t text_mode) {
    EngineWorker worker(*this, context);
    RouteContext route_context{route, worker, scan, text_mode, settings_.bytes_find, context.worker_buffer()};
    const int found = route.scan != nullptr ? route.scan(route_context, path, record) : 0;
    // No fallback step starts after a stop.
    if (found != 0 || route.converter_switch == nullptr || IsStopScan()) return found;
    return ScanFileDataTR(route_context, path, record, route.converter_switch);
}

int EngineWorker::ScanProducedFile(ScanContext& scan, const nxstring& path, CFileInfo& record) {
    const ScanContext::Level level(scan);
    if (level.PastBound()) return RefusePastBound(path, record);
    return engine_.ScanFile(context_, scan, path, record);
}

int EngineWorker::ScanProducedBytes(ScanContext& scan, const nxstring& name, const MemoryFile& bytes,
                                    CFileInfo& record) {
    const ScanContext::Level level(scan);
    if (level.PastBound()) return RefusePastBound(nxstring(), record);
    return engine_.ScanFileBytes(context_, scan, name, bytes, record);
}

int EngineWorker::ScanOutputFile(ScanContext& scan, const nxstring& path, CFileInfo& record, uint32_t text_mode) {
    const ScanContext::Level level(scan);
    if (level.PastBound()) return RefusePastBound(nxstring(), record);
    return engine_.ScanFileData(context_, scan, path, record, text_mode);
}

int EngineWorker::ScanOutputBytes(ScanContext& scan, const nxstring& path, const MemoryFile& bytes, CFileInfo& record,
                                  uint32_t text_mode) {
    const ScanContext::Level level(scan);
    if (level.PastBound()) return RefusePastBound(nxstring(), record);
    return engine_.ScanFileData(context_, scan, path, bytes, record, text_mode);
}

int CNorvex::ParseFile(const nxchar* path, const nxchar* reported_path, uint32_t value) {
    std::lock_guard<std::recursive_mutex> hold(single_file_lock_);
    CFileInfo record;
    record.reported_path = reported_path;
    record.value = value;
    const int result = ScanFile(single_context_, path, record, (settings_.flag & NORVEX_FLAG_PARSE_ANY_TYPE) != 0);
    DeliverRecord(record, path, DeliveryRule::kFound);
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

void CNorvex::DeliverRecord(CFileInfo& record, const nxstring& scanned_path, DeliveryRule rule) {
    if (rule == DeliveryRule::kUnreadable) {
        PassToHost(record);
        return;
    }
    if (rule == DeliveryRule::kFound) {
        if (IsDeliveredFind(record, scanned_path)) SendResultRecord(record);
        return;
    }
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
