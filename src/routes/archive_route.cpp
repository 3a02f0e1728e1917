// The archive route UnveloFile: extracts an archive's wanted members with Unvelo.dll within the file's budget and scans each under "archive|member".
#include <cstdio>
#include <limits>
#include <vector>

#include "companion/unvelo_api.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "routes/archive_members.h"
#include "routes/conversion_steps.h"
#include "routes/registry.h"
#include "routes/routes.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// Attempts at a fresh extraction folder name before the archive counts as unreadable.
constexpr uint32_t kFolderAttempts = 64;

struct FormatRow {
    uint8_t id;
    const nxchar* extensions;
};

// The order in which formats are tried; iso is tried as 14, then as 21.
const FormatRow kFormatTable[] = {
    {1, NX("zip|jar|xpi")}, {2, NX("bz2|bzip2|tbz2|tbz")}, {3, NX("rar|r00")}, {4, NX("arj")},
    {5, NX("z|taz")}, {6, NX("lzh|lha")}, {7, NX("7z")}, {8, NX("cab")}, {9, NX("nsis")},
    {10, NX("lzma|lzma86")}, {11, NX("pe")}, {12, NX("elf")}, {13, NX("mach")}, {14, NX("iso")},
    {21, NX("iso")}, {15, NX("xar")}, {16, NX("mub")}, {17, NX("hfs")}, {18, NX("dmg")},
    {19, NX("msi|doc|xls|ppt")}, {20, NX("wim|swm")}, {22, NX("bkf")},
    {23, NX("chm|chi|chq|chw|hxs|hxi|hxr|hxq|hxw|lit")}, {24, NX("001")}, {25, NX("rpm")},
    {26, NX("deb")}, {27, NX("cpio")}, {28, NX("tar")}, {29, NX("gz|gzip|tgz|tpz")},
};

// Items of a row separated by '|', ',' or ';', compared whole without regard to case.
bool RowHolds(const nxchar* extensions, const nxstring& ext) {
    for (const nxchar* begin = extensions;;) {
        const nxchar* end = begin;
        while (*end != 0 && *end != NX('|') && *end != NX(',') && *end != NX(';')) ++end;
        if (EqualsNoCase(nxstring(begin, end), ext)) return true;
        if (*end == 0) return false;
        begin = end + 1;
    }
}

struct MemberEntry {
    nxstring disk_path;
    nxstring display_path;
    uint32_t value;   // delete after scan
};

// An extraction folder of this call alone: the thread id and the tick count, the count raised
// past every name that exists already (a nested call within the same tick gets its own).
nxstring CreateExtractionFolder(const nxstring& root) {
    const uint32_t thread = platform::CurrentThreadId();
    const uint32_t tick = platform::TickCount();
    for (uint32_t attempt = 0; attempt < kFolderAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof(name), "E7Z%08X%08X", thread, tick + attempt);
        const nxstring folder = WithSeparator(root) + nxstring(name, name + std::char_traits<char>::length(name));
        const int error = platform::CreateFolder(folder);
        if (error == 0) return folder + kPathSeparator;
        if (error != platform::kErrorAlreadyExists) break;
    }
    return nxstring();
}

// What the member callbacks work with for one archive.
struct ExtractionContext {
    RouteContext& route;
    CFileInfo& record;   // the archive's
    std::vector<MemberEntry> members;   // written to disk, scanned after the extraction
    nxstring folder;                    // made for the first member written; empty until then
    bool folder_failed = false;
    int found = 0;                      // 1 when a member scanned in memory found something
    UnveloRequest* request = nullptr;   // the request under way, which names the folder once made

    // The extraction folder, made on first use; false when it cannot be made. A streaming
    // library reads the request's folder only for a member it writes, after its offer.
    bool EnsureFolder() {
        if (folder.empty() && !folder_failed) {
            folder = CreateExtractionFolder(route.worker.ExtractionRoot());
            folder_failed = folder.empty();
            if (request != nullptr) request->output_folder = folder.c_str();
        }
        return !folder.empty();
    }
    void RemoveFolder() {
        if (!folder.empty()) RemoveWorkFolder(folder);
        folder.clear();
    }
};

uint64_t MemberSize(const UnveloMember& member) {
    return (static_cast<uint64_t>(member.size_high) << 32) | member.size_low;
}

bool IsLargePictureSize(const UnveloMember& member) {
    const uint64_t size = MemberSize(member);
    return size <= 10240 || size >= 524288000;
}

// A member whose name begins with '~' or '$', as temporary files do, is never scanned.
bool IsTemporaryName(const nxstring& member_path) {
    const size_t separator = member_path.rfind(kPathSeparator);
    const nxstring name = separator == nxstring::npos ? member_path : member_path.substr(separator + 1);
    return !name.empty() && (name[0] == NX('~') || name[0] == NX('$'));
}

nxstring DisplayPath(const ExtractionContext& context, const nxstring& member_path) {
    return context.record.reported_path + NX('|') + member_path;
}

// A member scan that found something marks the archive and hands the member's record over.
void TakeFound(ExtractionContext& context, CFileInfo& member, const nxstring& scanned_path) {
    context.found = 1;
    context.record.SetResultFound();
    context.record.state |= STATE_FOUND;
    context.route.worker.DeliverFind(member, scanned_path);
}

// A member written to disk: recorded for the scan after the extraction.
int NORVEX_CALL OnMember(void* context_pointer, uint32_t, uint32_t, UnveloMember* member) {
    if (member->taken_unrecorded != 0) return kUnveloTake;
    auto& context = *static_cast<ExtractionContext*>(context_pointer);
    if (context.route.scan.IsStopScan()) return kUnveloSkip;   // sets the stop flag the library polls
    // Every member written counts against the file's budget, also one skipped below.
    if (!context.route.scan.ChargeMember(MemberSize(*member))) return kUnveloSkip;
    const nxstring disk_path(member->disk_path);
    const nxstring member_path(member->member_path);
    if (context.route.worker.IsImageType(disk_path) && IsLargePictureSize(*member)) return kUnveloSkip;
    if (IsTemporaryName(member_path)) return kUnveloSkip;
    context.members.push_back({disk_path, DisplayPath(context, member_path), 1});
    return kUnveloTake;
}

// Before a member is read: in memory when a route of the driver reads its kind from memory, it
// is small enough and no member written before it waits for its scan (members are scanned in
// their order); else written into the extraction folder.
int NORVEX_CALL OnOffer(void* context_pointer, UnveloMember* member) {
    auto& context = *static_cast<ExtractionContext*>(context_pointer);
    ScanContext& scan = context.route.scan;
    if (scan.IsStopScan() || scan.BudgetSpent()) return kUnveloSkip;
    const nxstring member_path(member->member_path);
    if (IsTemporaryName(member_path)) return kUnveloSkip;
    const bool in_memory = context.members.empty() && MemberSize(*member) <= kArchiveMemoryMemberBytes &&
                           !context.route.worker.IsImageType(member_path) &&
                           RouteFor(ExtensionOf(member_path), RouteStage::kPerFileScan).scan_bytes != nullptr;
    if (in_memory) return kUnveloInMemory;
    return context.EnsureFolder() ? kUnveloTake : kUnveloSkip;
}

// A member handed over in memory: scanned at once, one level below the archive.
int NORVEX_CALL OnMemberBytes(void* context_pointer, UnveloMember* member, const uint8_t* bytes, size_t size) {
    auto& context = *static_cast<ExtractionContext*>(context_pointer);
    ScanContext& scan = context.route.scan;
    if (scan.IsStopScan()) return 0;
    if (!scan.ChargeMember(size)) return 1;
    const nxstring member_path(member->member_path);
    CFileInfo record;
    record.reported_path = DisplayPath(context, member_path);
    if (context.route.worker.ScanProducedBytes(scan, member_path, MemoryFile{bytes, size}, record) != 0 &&
        !scan.BudgetSpent()) {
        TakeFound(context, record, member_path);
    }
    return 1;
}

// Step of an unreadable archive: "Flag" bit 2, "Result" 1, found, finished and encrypted.
void MarkUnreadable(CFileInfo& record) {
    record.AddResultFlag(kResultFlagEncrypted);
    record.SetResultFound();
    record.state = STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED;
}

// The file whose archives wrote or extracted more than its budget is reported unreadable as a
// whole, once; 1.
int ReportBudgetSpent(ScanContext& scan) {
    CFileInfo& file = scan.file_record();
    if ((file.state & STATE_ENCRYPTED) == 0) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("Archives wrote past the budget of the file: %ws\n"),
               file.reported_path.c_str());
        MarkUnreadable(file);
    }
    return 1;
}

// Tries the rows of the archive's extension in order; true when one call succeeded. A library
// that streams is asked for each member before it is read; an older one writes every member it
// takes into a folder made beforehand.
// `bytes` not null: the archive is a member held in memory and `path` its path inside the outer one.
bool Extract(RouteContext& context, const nxstring& path, const MemoryFile* bytes, const nxstring& ext,
             ExtractionContext& extraction) {
    const bool streams = E7zCanStream();
    if (!streams && (bytes != nullptr || !extraction.EnsureFolder())) return false;
    const nxstring filter = MemberFilter(context.worker.TypeLists(), context.worker.ConfigFlag());
    // The library writes at most what is left of the file's budget (0 would be its own default).
    const uintptr_t byte_limit = static_cast<uintptr_t>(
        std::min<uint64_t>(context.scan.BytesLeft(), std::numeric_limits<uintptr_t>::max()));
    // The file the walk opened, even when its path was swapped for a link since.
    const nxstring opened = bytes != nullptr ? path : platform::PinnedOpenPath(path);
    UnveloStreamCalls calls;
    calls.offer = &OnOffer;
    calls.member_bytes = &OnMemberBytes;
    calls.memory_bound = kArchiveMemoryMemberBytes;
    if (bytes != nullptr) {
        calls.archive_bytes = bytes->data;
        calls.archive_size = bytes->size;
    }
    for (const FormatRow& row : kFormatTable) {
        if (context.scan.Ends()) return false;
        if (!RowHolds(row.extensions, ext)) continue;
        extraction.members.clear();   // what a failed attempt recorded is not scanned
        UnveloRequest request;
        extraction.request = &request;
        request.format_id = row.id;
        request.archive_path = opened.c_str();
        request.output_folder = extraction.folder.c_str();   // empty until the first member is written
        request.context = &extraction;
        request.callback = &OnMember;
        request.byte_limit = byte_limit;
        request.stop_flag = &context.worker.StopFlag();
        request.member_filter = filter.c_str();
        const int extracted = streams ? E7zStream(&request, &calls) : E7zExtract(&request);
        extraction.request = nullptr;
        if (extracted != 0) return true;
    }
    return false;
}

// Scans the members written to disk, in the order recorded.
void ScanMembers(RouteContext& context, ExtractionContext& extraction) {
    CFileInfo member;
    for (const MemberEntry& entry : extraction.members) {
        if (context.scan.Ends()) break;
        member.Reset();
        member.reported_path = entry.display_path;
        member.value = entry.value;
        if (context.worker.ScanProducedFile(context.scan, entry.disk_path, member) == 0) continue;
        if (context.scan.BudgetSpent()) break;   // the file as a whole is reported, not this member
        TakeFound(extraction, member, entry.disk_path);
    }
}

// The archive at `path`, or held in memory (`bytes`) as a member of another archive.
int ScanArchive(RouteContext& context, const nxstring& path, const MemoryFile* bytes, CFileInfo& record) {
    context.scan.WaitWhilePaused();
    if (context.scan.IsStopScan()) return 0;
    const size_t dot = path.rfind(NX('.'));
    if (dot == nxstring::npos) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("File Ext Error.\n"));
        return 0;
    }
    const nxstring ext = path.substr(dot + 1);
    ScanContext& scan = context.scan;
    // Nothing left to write: the library would take a limit of 0 for its own default.
    if (scan.BytesLeft() == 0) scan.SpendBudget();
    if (scan.BudgetSpent()) return ReportBudgetSpent(scan);
    ExtractionContext extraction{context, record, {}};
    const bool extracted = Extract(context, path, bytes, ext, extraction) && !extraction.folder_failed;
    if (scan.IsStopScan()) {
        extraction.RemoveFolder();
        return extraction.found;   // what the members scanned in memory found so far
    }
    if (!extracted) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("E7zExtract(%ws) Failed!\n"), path.c_str());
        extraction.RemoveFolder();
        // Less than a member's bound left: the library may have stopped at the budget.
        if (scan.BytesLeft() < kArchiveMemberBoundBytes + kArchiveReadBlockBytes) scan.SpendBudget();
        if (scan.BudgetSpent()) return ReportBudgetSpent(scan);
        MarkUnreadable(record);
        return 1;
    }
    ScanMembers(context, extraction);
    extraction.RemoveFolder();
    if (scan.BudgetSpent()) return ReportBudgetSpent(scan);
    return extraction.found;
}

int UnveloFile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanArchive(context, path, nullptr, record);
}

int UnveloBytes(RouteContext& context, const nxstring& name, const MemoryFile& bytes, CFileInfo& record) {
    return ScanArchive(context, name, &bytes, record);
}

}  // namespace

const Route kArchiveRoute = {NX("Archive"), {nullptr, &kArchiveExtensions}, UnveloFile, nullptr,
                             RouteStage::kPerFileScan, UnveloBytes};

}  // namespace norvex
