// The folder walk with its exclusion, type, size and date filters, the counting walk and walk progress.
//
// A folder or file the walk cannot open is reported to a host that asks for it
// (NORVEX_FLAG_REPORT_UNREADABLE) and skipped; the walk goes on with the rest.
//
// The walk does not follow symbolic links: a link to a folder is neither walked
// nor scanned, so a link loop cannot make a walk run forever, and a link cannot
// lead the walk out of its scan path past the exclusions. It holds each folder
// open (platform::WalkFolder) and opens sub-folders and files relative to it:
// an entry swapped for a link after the listing is refused, and what a file is
// (regular, size, date) is decided by the opened file itself, which the readers
// then read (platform::PinnedPath).
#include <cstdio>
#include <vector>

#include "engine/norvex.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// System and application folders a path must not lie in; '\' stands for the native separator.
const nxchar* const kSystemFolderFragments[] = {
    NX("\\Recycler"),          NX("\\Templates"),    NX("\\Temporary Internet Files"),
    NX("\\Local\\Temp"),       NX("\\Microsoft ASP.NET"), NX("\\Microsoft\\VisualStudio"),
    NX("\\ProgramData"),       NX("\\Common Files"), NX("\\Program Files"),
    NX("\\Tencent Files"),
};

const std::vector<nxstring>& SystemFolderFragments() {
    static const std::vector<nxstring> fragments = [] {
        std::vector<nxstring> native;
        for (const nxchar* fragment : kSystemFolderFragments) {
            nxstring text(fragment);
            for (nxchar& c : text) {
                if (c == NX('\\')) c = kPathSeparator;
            }
            native.push_back(text);
        }
        return native;
    }();
    return fragments;
}

// Largest file the walk scans: 500 MiB less one byte; empty files are skipped.
constexpr int64_t kLargestWalkedFile = 524287999;
// While the totals are unknown the estimated percent grows by one per minute.
constexpr uint32_t kEstimateStepMs = 60000;
// A walk waiting for room in the full queue looks at the stop state this often.
constexpr uint32_t kQueueRetryMs = 10;

// Names beginning with '$', '.' or '~' are system, hidden or temporary entries.
bool IsSkippedName(const nxstring& name) {
    return !name.empty() && (name[0] == NX('$') || name[0] == NX('.') || name[0] == NX('~'));
}

// Prefix test ignoring letter case and one trailing separator of the prefix.
bool StartsWithFolder(const nxstring& path, nxstring prefix) {
    if (!prefix.empty() && prefix.back() == kPathSeparator) prefix.pop_back();
    return StartsWithNoCase(path, prefix);
}

using ListDetail = platform::WalkFolder::Detail;

// The entries of an open folder; a folder that cannot be listed is empty, and its error is kept.
std::vector<platform::DirectoryEntry> ListAll(const platform::WalkFolder& folder, ListDetail detail,
                                              int* error = nullptr) {
    std::vector<platform::DirectoryEntry> entries;
    const int listed = folder.List(entries, detail);
    if (listed != 0) entries.clear();
    if (error != nullptr) *error = listed;
    return entries;
}

// Compares two ANSI texts byte by byte with ASCII letters folded to lower case.
int CompareNoCase(const std::string& a, const char* b) {
    for (size_t i = 0;; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = static_cast<unsigned char>(b[i]);
        const int lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const int ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly) return lx < ly ? -1 : 1;
        if (x == 0) return 0;
    }
}

// A real sub-folder the walks descend into (links are never followed).
bool IsWalkedFolder(const platform::DirectoryEntry& entry) {
    return entry.status.is_directory && !entry.status.is_symlink && !IsSkippedName(entry.name);
}

// A file of a size the walk scans.
bool IsWalkedSize(const platform::FileStatus& status) {
    return status.is_regular && status.size >= 1 && status.size <= kLargestWalkedFile;
}

}  // namespace

// A file's status the walk scans it with: a regular file of a walked size in the date window.
bool CNorvex::IsWalkedStatus(const platform::FileStatus& status) const {
    return IsWalkedSize(status) && InDateWindow(status.last_write) != 0;
}

// The walk's listings tell the kinds of the entries only, which costs no look at each entry:
// the file opened tells its size and date. A date window picks files by the listing's dates,
// so that the many files outside it are never opened.
platform::WalkFolder::Detail CNorvex::WalkListing() const {
    return (settings_.flag & NORVEX_FLAG_DATE_WINDOW) != 0 ? ListDetail::kStatus : ListDetail::kKind;
}

namespace {

}  // namespace

int CNorvex::IsExcludedPath(const nxchar* path) const {
    if (path == nullptr) return 1;
    const nxstring text(path);
    if (IsSkippedName(FinalComponent(text))) return 1;
    if (!folders_.temp_root.empty() && StartsWithFolder(text, folders_.temp_root)) return 1;
    for (const nxstring& fragment : SystemFolderFragments()) {
        if (ContainsNoCase(text, fragment)) return 1;
    }
    for (const nxstring& exclude : lists_.exclude_paths) {
        if (StartsWithFolder(text, exclude)) return 1;
    }
    return 0;
}

int CNorvex::InDateWindow(const platform::LocalTime& last_write) const {
    if ((settings_.flag & NORVEX_FLAG_DATE_WINDOW) == 0) return 1;
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", last_write.year, last_write.month,
                  last_write.day, last_write.hour, last_write.minute, last_write.second);
    if (!lists_.date_start.empty() && CompareNoCase(lists_.date_start, text) > 0) return 0;
    if (!lists_.date_end.empty() && CompareNoCase(lists_.date_end, text) < 0) return 0;
    return 1;
}

int CNorvex::ScanFolder(CThreadContext& context, CFileInfo& record, const nxstring& folder) {
    if (IsExcludedPath(folder.c_str())) return 0;
    platform::WalkFolder opened;
    const int error = opened.Open(folder);
    if (error != 0) {
        NX_LOG(LOG_W, "CNorvex::ScanFolder", NX("Open(%ws) Failed, Error %d.\n"), folder.c_str(), error);
        ReportUnreadable(folder, error);
        return 0;
    }
    ScanFolderTree(context, record, folder, opened);
    return 1;
}

void CNorvex::ScanFolderTree(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                             const platform::WalkFolder& opened) {
    int list_error = 0;
    const std::vector<platform::DirectoryEntry> entries = ListAll(opened, WalkListing(), &list_error);
    if (list_error != 0) ReportUnreadable(folder, list_error);
    ScanFolderFiles(context, record, folder, opened, entries);
    for (const platform::DirectoryEntry& entry : entries) {
        WaitWhilePaused();
        if (IsStopScan()) break;
        Pace(1);
        if (!IsWalkedFolder(entry)) continue;
        const nxstring path = JoinPath(folder, entry.name);
        if (IsExcludedPath(path.c_str())) continue;
        platform::WalkFolder sub;
        // Swapped for a link since the listing: refused, never walked.
        const int error = sub.OpenSubfolder(opened, entry.name);
        if (error == 0) {
            ScanFolderTree(context, record, path, sub);
        } else {
            ReportUnreadable(path, error);
        }
    }
}

int CNorvex::ScanPath(const nxchar* folder) {
    // A walk that cannot run is no success.
    if (!initialized()) {
        NX_LOG(LOG_E, "CNorvex::ScanPath", NX("Initialize Failed!\n"));
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(single_file_lock_);
    CFileInfo record;
    return ScanFolder(single_context_, record, folder);
}

void CNorvex::ScanFolderFiles(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                              const platform::WalkFolder& opened,
                              const std::vector<platform::DirectoryEntry>& entries) {
    for (const platform::DirectoryEntry& entry : entries) {
        WaitWhilePaused();
        if (IsStopScan()) break;
        Pace(1);
        if (entry.status.is_directory || IsSkippedName(entry.name)) continue;
        const nxstring path = JoinPath(folder, entry.name);
        ReportWalkProgress(path);
        // Links, FIFOs, devices and sockets are counted and shown but never opened.
        const bool whole_status = WalkListing() == ListDetail::kStatus;
        if (!entry.status.is_regular || (whole_status && !IsWalkedStatus(entry.status))) continue;
        const uint32_t type = WalkedFileType(path);
        if (type == 0) continue;
        // The listing only preselects: the file opened without following a link decides.
        platform::InputFile file;
        platform::FileStatus status;
        const int error = opened.OpenFile(entry.name, file, status);
        if (error != 0) {
            // A file that a listing of whole status would have passed over (empty, gone) is not
            // reported: only the status of one that cannot be opened is looked up.
            if (whole_status || IsWalkedStatus(opened.Status(entry.name))) ReportUnreadable(path, error);
            continue;
        }
        if (!IsWalkedStatus(status)) continue;
        const platform::PinnedPath pinned(path, file);
        ScanFolderFile(context, record, path, type, &file);
    }
}

int CNorvex::ScanFolderFile(CThreadContext& context, CFileInfo& record, const nxstring& path, uint32_t type,
                            platform::InputFile* walked) {
    if ((settings_.flag & NORVEX_FLAG_QUEUE_MODE) != 0) {
        platform::InputFile none;
        while (queue_.Push(path, type, walked != nullptr ? *walked : none) == 0) {
            if (IsStopScan()) break;   // a stop abandons the file
            queue_.WaitForRoom(kQueueRetryMs);
        }
        return 1;
    }
    record.Reset();
    record.reported_path = path;
    const int result = ScanFile(context, path, record);
    counters_.scanned.fetch_add(1);
    DeliverRecord(record, path, DeliveryRule::kScannedFile);
    return result;
}

int CNorvex::CountFolder(const nxstring& path, int32_t& file_count, int32_t& folder_count) {
    if (IsExcludedPath(path.c_str())) return 0;
    platform::WalkFolder opened;
    if (opened.Open(path) == 0) CountFolderTree(path, opened, file_count, folder_count);
    return 1;
}

void CNorvex::CountFolderTree(const nxstring& path, const platform::WalkFolder& opened, int32_t& file_count,
                              int32_t& folder_count) {
    for (const platform::DirectoryEntry& entry : ListAll(opened, ListDetail::kKind)) {
        if (IsStopScan()) break;
        if (entry.status.is_directory && !entry.status.is_symlink) {
            if (IsSkippedName(entry.name)) continue;   // never walked, so never counted
            ++folder_count;
            const nxstring sub_path = JoinPath(path, entry.name);
            platform::WalkFolder sub;
            if (!IsExcludedPath(sub_path.c_str()) && sub.OpenSubfolder(opened, entry.name) == 0) {
                CountFolderTree(sub_path, sub, file_count, folder_count);
            }
        } else {
            ++file_count;
        }
    }
}

void CNorvex::ReportWalkProgress(const nxstring& path) {
    CNorvexPath* scan_path = progress_.scan_path;
    if (scan_path == nullptr) return;
    int percent = progress_.estimated_percent;
    if (scan_path->count_state.load() == 2) {
        const int64_t visited = scan_path->visited_count.fetch_add(1) + 1;
        // A folder that gained files after counting keeps the estimate instead of
        // dividing by zero, and never reports more than 100.
        if (scan_path->file_count > 0) {
            const int64_t counted = visited * 100 / scan_path->file_count;
            percent = static_cast<int>(counted > 100 ? 100 : counted);
        }
        if (percent < progress_.estimated_percent) percent = progress_.estimated_percent;
    } else {
        const uint32_t now = platform::TickCount();
        if (static_cast<uint32_t>(now - progress_.estimate_tick) > kEstimateStepMs) {
            ++progress_.estimated_percent;
            progress_.estimate_tick = now;
        }
        percent = progress_.estimated_percent;
    }
    ReportProgress(path.c_str(), percent);
}

}  // namespace norvex
