// The archive route UnveloFile: extracts an archive's wanted members with Unvelo.dll within the file's budget and scans each under "archive|member"; files embedded in documents are scanned the same way.
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/item_lists.h"
#include "companion_clients/unvelo_api.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "readers/whole_file.h"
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
    archive_format::Id id;
    const nxchar* extensions;
};

// The order in which formats are tried; iso is tried as kIso, then as kIsoRetry.
const FormatRow kFormatTable[] = {
    {archive_format::kZip, NX("zip|jar|xpi")},
    {archive_format::kBzip2, NX("bz2|bzip2|tbz2|tbz")},
    {archive_format::kRar, NX("rar|r00")},
    {archive_format::kArj, NX("arj")},
    {archive_format::kCompress, NX("z|taz")},
    {archive_format::kLzh, NX("lzh|lha")},
    {archive_format::kSevenZip, NX("7z")},
    {archive_format::kCab, NX("cab")},
    {archive_format::kNsis, NX("nsis")},
    {archive_format::kLzma, NX("lzma|lzma86")},
    {archive_format::kPe, NX("pe")},
    {archive_format::kElf, NX("elf")},
    {archive_format::kMachO, NX("mach")},
    {archive_format::kIso, NX("iso")},
    {archive_format::kIsoRetry, NX("iso")},
    {archive_format::kXar, NX("xar")},
    {archive_format::kMub, NX("mub")},
    {archive_format::kHfs, NX("hfs")},
    {archive_format::kDmg, NX("dmg")},
    {archive_format::kCompound, NX("msi|doc|xls|ppt")},
    {archive_format::kWim, NX("wim|swm")},
    {archive_format::kBkf, NX("bkf")},
    {archive_format::kChm, NX("chm|chi|chq|chw|hxs|hxi|hxr|hxq|hxw|lit")},
    {archive_format::kSplit, NX("001")},
    {archive_format::kRpm, NX("rpm")},
    {archive_format::kDeb, NX("deb")},
    {archive_format::kCpio, NX("cpio")},
    {archive_format::kTar, NX("tar")},
    {archive_format::kGzip, NX("gz|gzip|tgz|tpz")},
    {archive_format::kXz, NX("xz|txz")},
    {archive_format::kZstd, NX("zst|tzst")},
    {archive_format::kLz4, NX("lz4")},
};

// Items of a row separated by '|', ',' or ';', compared whole without regard to case.
bool RowHolds(const nxchar* extensions, const nxstring& ext) { return base::ItemListHolds(extensions, NX("|,;"), ext); }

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

// What holds the members: an archive is marked matched by its members; a document is not, since
// its embedded files are delivered for it and the document's own record holds no hit.
enum class Container { kArchive, kDocument };

// What the member callbacks work with for one archive.
struct ExtractionContext {
    RouteContext& route;
    CFileInfo& record;   // the archive's
    Container container;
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

// A picture member of 10 KiB or less, or of 500 MiB or more, is not scanned.
bool IsSkippedPicture(const ExtractionContext& context, const nxstring& path, uint64_t size) {
    return context.route.worker.IsImageType(path) && (size <= 10240 || size >= 524288000);
}

// A member whose name begins with '~' or '$', as temporary files do, is never scanned. Member
// paths keep the archive's own '/' between folders, on Windows beside native backslashes.
bool IsTemporaryName(const nxstring& member_path) {
    const size_t separator = member_path.find_last_of(NX("/\\"));
    const nxstring name = separator == nxstring::npos ? member_path : member_path.substr(separator + 1);
    return !name.empty() && (name[0] == NX('~') || name[0] == NX('$'));
}

nxstring DisplayPath(const ExtractionContext& context, const nxstring& member_path) {
    return context.record.reported_path + NX('|') + member_path;
}

// A member scan that found something marks the archive and hands the member's record over.
void TakeFound(ExtractionContext& context, CFileInfo& member, const nxstring& scanned_path) {
    context.found = 1;
    if (context.container == Container::kArchive) {
        context.record.SetResultFound();
        context.record.state |= STATE_FOUND;
    }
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
    if (IsSkippedPicture(context, disk_path, MemberSize(*member))) return kUnveloSkip;
    if (IsTemporaryName(member_path)) return kUnveloSkip;
    context.members.push_back({disk_path, DisplayPath(context, member_path), 1});
    return kUnveloTake;
}

// Before a member is read: in memory when a route reads its kind from memory (now), it
// is small enough and no member written before it waits for its scan (members are scanned in
// their order); else written into the extraction folder.
int NORVEX_CALL OnOffer(void* context_pointer, UnveloMember* member) {
    auto& context = *static_cast<ExtractionContext*>(context_pointer);
    ScanContext& scan = context.route.scan;
    if (scan.IsStopScan() || scan.BudgetSpent()) return kUnveloSkip;
    const nxstring member_path(member->member_path);
    if (IsTemporaryName(member_path)) return kUnveloSkip;
    const bool in_memory = context.members.empty() && MemberSize(*member) <= kArchiveMemoryMemberBytes &&
                           RouteFor(ExtensionOf(member_path), RouteStage::kPerFileScan).ReadsBytes();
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
    if (IsSkippedPicture(context, member_path, size)) return 1;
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

// The rows of the format table that hold `ext`, in the table's order, from an index by lower-case
// extension made once.
const std::vector<const FormatRow*>& RowsFor(const nxstring& ext) {
    using Index = std::unordered_map<nxstring, std::vector<const FormatRow*>>;
    static const Index index = [] {
        Index made;
        for (const FormatRow& row : kFormatTable) {
            base::ForEachItem(row.extensions, NX("|,;"), [&](const nxstring& item) {
                std::vector<const FormatRow*>& rows = made[AsciiLowered(item)];
                if (rows.empty() || rows.back() != &row) rows.push_back(&row);
            });
        }
        return made;
    }();
    static const std::vector<const FormatRow*> none;
    const auto found = index.find(AsciiLowered(ext));
    return found != index.end() ? found->second : none;
}

// A compiled help file, which the library reads from disk only.
bool IsHelpFile(const nxstring& ext) {
    for (const FormatRow* row : RowsFor(ext)) {
        if (row->id == archive_format::kChm) return true;
    }
    return false;
}

// A small archive on disk read whole (through the file the scan pinned), for the library to read
// in memory; empty when it is larger, cannot be read, or is a help file.
std::vector<uint8_t> SmallArchiveBytes(const nxstring& path, const nxstring& ext) {
    std::vector<uint8_t> bytes;
    if (IsHelpFile(ext)) return bytes;
    platform::InputFile file;
    if (file.Open(path) != 0) return bytes;
    const int64_t size = file.Size();
    if (size <= 0 || static_cast<uint64_t>(size) > kArchiveReadWholeBytes) return bytes;
    bytes.resize(static_cast<size_t>(size));
    if (ReadUpTo(file, bytes.data(), bytes.size()) != size) bytes.clear();
    return bytes;
}

// Tries the rows of the archive's extension in order; the first call's result other than 0
// (kUnveloRead, kUnveloReadSomeEncrypted), else 0. A library that streams is asked for each
// member before it is read; an older one writes every member it takes into a folder made
// beforehand. `bytes` not null: the archive is a member held in memory and `path` its path
// inside the outer one.
int Extract(RouteContext& context, const nxstring& path, const MemoryFile* bytes, const nxstring& ext,
             ExtractionContext& extraction) {
    const bool streams = E7zCanStream();
    if (!streams && (bytes != nullptr || !extraction.EnsureFolder())) return 0;
    const std::vector<uint8_t> whole = streams && bytes == nullptr ? SmallArchiveBytes(path, ext) : std::vector<uint8_t>();
    const MemoryFile read_whole{whole.data(), whole.size()};
    if (!whole.empty()) bytes = &read_whole;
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
    for (const FormatRow* row : RowsFor(ext)) {
        if (context.scan.Ends()) return 0;
        extraction.members.clear();   // what a failed attempt recorded is not scanned
        UnveloRequest request;
        extraction.request = &request;
        request.format_id = row->id;
        request.archive_path = opened.c_str();
        request.archive_name = path.c_str();
        request.output_folder = extraction.folder.c_str();   // empty until the first member is written
        request.context = &extraction;
        request.callback = &OnMember;
        request.byte_limit = byte_limit;
        request.stop_flag = &context.worker.StopFlag();
        request.member_filter = filter.c_str();
        const int extracted = streams ? E7zStream(&request, &calls) : E7zExtract(&request);
        extraction.request = nullptr;
        if (extracted != 0) return extracted;
    }
    return 0;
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
    const nxstring ext = ExtensionOf(path);
    if (ext.empty()) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("File Ext Error.\n"));
        return 0;
    }
    ScanContext& scan = context.scan;
    // Nothing left to write: the library would take a limit of 0 for its own default.
    if (scan.BytesLeft() == 0) scan.SpendBudget();
    if (scan.BudgetSpent()) return ReportBudgetSpent(scan);
    ExtractionContext extraction{context, record, Container::kArchive};
    const int read = Extract(context, path, bytes, ext, extraction);
    const bool extracted = read != 0 && !extraction.folder_failed;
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
    if (read == kUnveloReadSomeEncrypted && !scan.IsStopScan()) {
        // Its readable members were scanned; the archive itself still counts as encrypted.
        MarkUnreadable(record);
        return 1;
    }
    return extraction.found;
}

int UnveloFile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanArchive(context, path, nullptr, record);
}

int UnveloBytes(RouteContext& context, const nxstring& name, const MemoryFile& bytes, CFileInfo& record) {
    return ScanArchive(context, name, &bytes, record);
}

}  // namespace

int ScanEmbeddedFiles(RouteContext& context, CFileInfo& record, const nxstring& tag) {
    const nxstring& root = context.worker.TempRoot();
    std::vector<platform::DirectoryEntry> embedded;
    if (platform::ListDirectory(root, tag + outputs::EmbeddedPattern(), embedded) != 0 || embedded.empty()) return 0;
    // Moved into a folder of this call first: a document embedded in the embedded one converts
    // under the same tag and must not meet them.
    ExtractionContext extraction{context, record, Container::kDocument};
    const bool wanted = !record.Stopped() && extraction.EnsureFolder();
    const nxstring filter = MemberFilter(context.worker.TypeLists(), context.worker.ConfigFlag());
    for (const platform::DirectoryEntry& output : embedded) {
        const nxstring from = JoinPath(root, output.name);
        const nxstring name = outputs::EmbeddedFileName(output.name, tag.size());
        if (wanted && !output.status.is_directory && !name.empty() && RowHolds(filter.c_str(), ExtensionOf(name))) {
            // On disk under "<n>_<name>": two embedded files of one name stay apart.
            const nxstring to = extraction.folder + outputs::EmbeddedOutputKey(output.name, tag.size());
            if (platform::CopyFile(from, to) == 0) extraction.members.push_back({to, DisplayPath(extraction, name), 1});
        }
        platform::SetNormalAttributes(from);
        platform::DeleteFile(from);
    }
    if (!wanted) return 0;
    ScanMembers(context, extraction);
    extraction.RemoveFolder();
    return extraction.found;
}

const Route kArchiveRoute = {NX("Archive"), {nullptr, &kArchiveExtensions}, UnveloFile, nullptr,
                             RouteStage::kPerFileScan, UnveloBytes};

}  // namespace norvex
