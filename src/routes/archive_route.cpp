// The archive route UnveloFile: extracts an archive's wanted members with Unvelo.dll and scans each under "archive|member"; files embedded in documents are scanned the same way.
#include <cstdio>
#include <vector>

#include "companion/unvelo_api.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "routes/routes.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// Archives inside archives are opened this many levels deep; a deeper one is reported unreadable.
constexpr int kNestingBound = 16;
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
    {30, NX("xz|txz")}, {31, NX("zst|tzst")}, {32, NX("lz4")},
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

// What the member callback works with for one archive.
struct ExtractionContext {
    RouteContext& route;
    const nxstring& display_path;
    std::vector<MemberEntry> members;
};

bool IsLargePictureSize(const UnveloMember& member) {
    const uint64_t size = (static_cast<uint64_t>(member.size_high) << 32) | member.size_low;
    return size <= 10240 || size >= 524288000;
}

int NORVEX_CALL OnMember(void* context_pointer, uint32_t, uint32_t, UnveloMember* member) {
    if (member->taken_unrecorded != 0) return kUnveloTake;
    auto& context = *static_cast<ExtractionContext*>(context_pointer);
    if (context.route.matcher.IsStopScan()) return kUnveloSkip;   // sets the stop flag the library polls
    const nxstring disk_path(member->disk_path);
    const nxstring member_path(member->member_path);
    if (context.route.archive.IsPicture(disk_path) && IsLargePictureSize(*member)) return kUnveloSkip;
    const size_t separator = member_path.rfind(kPathSeparator);
    const nxstring name = separator == nxstring::npos ? member_path : member_path.substr(separator + 1);
    if (!name.empty() && (name[0] == NX('~') || name[0] == NX('$'))) return kUnveloSkip;
    context.members.push_back({disk_path, context.display_path + NX('|') + member_path, 1});
    return kUnveloTake;
}

// The nesting level of the archive being extracted on this thread; members are scanned on the
// thread that extracts them, so nested calls see their parent's level.
thread_local int nesting_level = 0;

class NestingLevel {
public:
    NestingLevel() { ++nesting_level; }
    ~NestingLevel() { --nesting_level; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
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

// Step of an unreadable archive: "Flag" bit 2, "Result" 1, found, finished and encrypted.
void MarkUnreadable(CFileInfo& record) {
    record.AddResultFlag(kResultFlagEncrypted);
    record.SetResultFound();
    record.state = STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED;
}

// Tries the rows of the archive's extension in order; the first call's result other than 0, else 0.
int Extract(RouteContext& context, const nxstring& path, const nxstring& ext, const nxstring& folder,
            ExtractionContext& extraction) {
    const nxstring filter = context.archive.MemberFilter();
    // The file the walk opened, even when its path was swapped for a link since.
    const nxstring opened = platform::PinnedOpenPath(path);
    for (const FormatRow& row : kFormatTable) {
        context.matcher.WaitWhilePaused();
        if (context.matcher.IsStopScan()) return 0;
        if (!RowHolds(row.extensions, ext)) continue;
        extraction.members.clear();   // what a failed attempt recorded is not scanned
        UnveloRequest request;
        request.format_id = row.id;
        request.archive_path = opened.c_str();
        request.archive_name = path.c_str();
        request.output_folder = folder.c_str();
        request.context = &extraction;
        request.callback = &OnMember;
        request.stop_flag = &context.archive.StopFlag();
        request.member_filter = filter.c_str();
        const int read = E7zExtract(&request);
        if (read != 0) return read;
    }
    return 0;
}

// Scans the recorded members; 1 when any scan found something. An archive is marked matched by
// its members; a document is not, since its embedded files are delivered for it and the
// document's own record holds no hit.
enum class Container { kArchive, kDocument };
int ScanMembers(RouteContext& context, const ExtractionContext& extraction, CFileInfo& record, Container container) {
    int result = 0;
    CFileInfo member;
    for (const MemberEntry& entry : extraction.members) {
        context.matcher.WaitWhilePaused();
        if (context.matcher.IsStopScan()) break;
        member.Reset();
        member.reported_path = entry.display_path;
        member.value = entry.value;
        if (context.archive.ScanMember(entry.disk_path, member) == 0) continue;
        result = 1;
        if (container == Container::kArchive) {
            record.SetResultFound();
            record.state |= STATE_FOUND;
        }
        context.archive.DeliverMember(member, entry.disk_path);
    }
    return result;
}

int UnveloFile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    context.matcher.WaitWhilePaused();
    if (context.matcher.IsStopScan()) return 0;
    const nxstring ext = ExtensionOf(path);
    if (ext.empty()) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("File Ext Error.\n"));
        return 0;
    }
    if (nesting_level >= kNestingBound) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("Archive nested deeper than %d levels: %ws\n"), kNestingBound,
               record.reported_path.c_str());
        MarkUnreadable(record);
        return 1;
    }
    const NestingLevel level;
    ExtractionContext extraction{context, record.reported_path, {}};
    const nxstring folder = CreateExtractionFolder(context.archive.ExtractionRoot());
    const int extracted = folder.empty() ? 0 : Extract(context, path, ext, folder, extraction);
    if (context.matcher.IsStopScan()) {
        if (!folder.empty()) context.archive.RemoveFolder(folder);
        return 0;
    }
    if (extracted == 0) {
        NX_LOG(LOG_E, "CNorvex::UnveloFile", NX("E7zExtract(%ws) Failed!\n"), path.c_str());
        if (!folder.empty()) context.archive.RemoveFolder(folder);
        MarkUnreadable(record);
        return 1;
    }
    const int result = ScanMembers(context, extraction, record, Container::kArchive);
    context.archive.RemoveFolder(folder);
    if (extracted == kUnveloReadSomeEncrypted && !context.matcher.IsStopScan()) {
        // Its readable members were scanned; the archive itself still counts as encrypted.
        MarkUnreadable(record);
        return 1;
    }
    return result;
}

// The name an embedded-file output carries after "<tag>ATT_ID<n>_"; empty when it has none.
nxstring EmbeddedName(const nxstring& output, size_t tag_length) {
    size_t at = tag_length + 6;   // past "ATT_ID"
    while (at < output.size() && output[at] >= NX('0') && output[at] <= NX('9')) ++at;
    return at < output.size() && output[at] == NX('_') ? output.substr(at + 1) : nxstring();
}

}  // namespace

int ScanEmbeddedFiles(RouteContext& context, CFileInfo& record, const nxstring& tag) {
    const nxstring& root = context.engine.TempRoot();
    std::vector<platform::DirectoryEntry> outputs;
    if (platform::ListDirectory(root, tag + NX("ATT_ID*_*"), outputs) != 0 || outputs.empty()) return 0;
    // Moved into a folder of this call first: a document embedded in the embedded one converts
    // under the same tag and must not meet them.
    const bool wanted = !record.Stopped() && nesting_level < kNestingBound;
    const nxstring folder = wanted ? CreateExtractionFolder(context.archive.ExtractionRoot()) : nxstring();
    const nxstring filter = context.archive.MemberFilter();
    ExtractionContext extraction{context, record.reported_path, {}};
    for (const platform::DirectoryEntry& output : outputs) {
        const nxstring from = JoinPath(root, output.name);
        const nxstring name = EmbeddedName(output.name, tag.size());
        if (!folder.empty() && !output.status.is_directory && !name.empty() && RowHolds(filter.c_str(), ExtensionOf(name))) {
            // On disk under "<n>_<name>": two embedded files of one name stay apart.
            const nxstring to = folder + output.name.substr(tag.size() + 6);
            if (platform::CopyFile(from, to) == 0) extraction.members.push_back({to, record.reported_path + NX('|') + name, 1});
        }
        platform::SetNormalAttributes(from);
        platform::DeleteFile(from);
    }
    if (folder.empty()) return 0;
    const NestingLevel level;
    const int result = ScanMembers(context, extraction, record, Container::kDocument);
    context.archive.RemoveFolder(folder);
    return result;
}

const Route kArchiveRoute = {NX("Archive"), {nullptr, &kArchiveExtensions}, UnveloFile, nullptr};

}  // namespace norvex
