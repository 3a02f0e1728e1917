// The output scan: the files a conversion wrote, with page numbers from their names and the encrypted mark.
#include <algorithm>
#include <string_view>
#include <vector>

#include "filetypes/extension_lists.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "readers/whole_file.h"
#include "routes/conversion_steps.h"
#include "routes/page_pattern.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

namespace {

// One output named `name` in `folder`: the file itself, or its bytes when `bytes` is set.
struct Output {
    nxstring name;
    MemoryFile bytes;
    bool in_memory = false;
};

// Takes the page number and the encrypted mark from the output's name and scans it; 1 when it
// matched.
int ScanOutput(RouteContext& context, CFileInfo& record, const nxstring& folder, const Output& output,
               uint32_t text_mode) {
    MatchPageFileName(WideToAnsi(output.name), &record.page_index);
    if (ContainsNoCase(output.name, AsciiToWide(outputs::kEncryptedMark))) record.MarkEncrypted();
    if (InList(kImageExtensions, ExtensionOf(output.name))) {
        if (InList(kImageExtensions, ExtensionOf(record.reported_path)) == 0) record.picture_output = 1;
        const bool from_mail = InList(kMailExtensions, ExtensionOf(record.reported_path)) != 0;
        if ((context.worker.ConfigFlag() & NORVEX_FLAG_MAIL_IMAGES) == 0 && from_mail) return 0;
    }
    const nxstring path = JoinPath(folder, output.name);
    const int found = output.in_memory
                          ? context.worker.ScanOutputBytes(context.scan, path, output.bytes, record, text_mode)
                          : context.worker.ScanOutputFile(context.scan, path, record, text_mode);
    return found != 0 ? 1 : 0;
}

int ScanOutputs(RouteContext& context, CFileInfo& record, const nxstring& folder, const std::vector<Output>& list,
                uint32_t text_mode) {
    int result = 0;
    for (const Output& output : list) {
        if (context.scan.Ends()) break;
        if (ScanOutput(context, record, folder, output, text_mode) != 0) result = 1;
        if (record.Stopped()) break;
    }
    return result;
}

// The files of `folder` matching `pattern`, in the listing's order, without hidden names and folders.
std::vector<Output> ListOutputs(const nxstring& folder, const nxstring& pattern) {
    std::vector<platform::DirectoryEntry> entries;
    std::vector<Output> list;
    if (platform::ListDirectory(folder, pattern, entries) != 0) return list;
    for (platform::DirectoryEntry& entry : entries) {
        if (entry.name.empty() || entry.name[0] == NX('.') || entry.status.is_directory) continue;
        list.push_back(Output{std::move(entry.name), MemoryFile{}, false});
    }
    return list;
}

// The order a folder lists names in: upper-case ordinal.
bool ListedBefore(const Output& a, const Output& b) {
    const auto upper = [](nxchar c) { return (c >= NX('a') && c <= NX('z')) ? static_cast<nxchar>(c - 32) : c; };
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [&](nxchar x, nxchar y) { return upper(x) < upper(y); });
}

}  // namespace

int ScanOutputFiles(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& pattern,
                    uint32_t text_mode) {
    return ScanOutputs(context, record, folder, ListOutputs(folder, pattern), text_mode);
}

int ScanPageTexts(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& tag,
                  uint32_t text_mode) {
    std::vector<Output> list =
        ListOutputs(folder, tag + outputs::KindPattern(outputs::kText, outputs::kTextExtension));
    WholeFile paged;
    const nxstring paged_path = JoinPath(folder, tag + AsciiToWide(outputs::kPagedText));
    if (ReadWholeFile(paged_path, paged)) {
        const std::string_view bytes(reinterpret_cast<const char*>(paged.data()), paged.size);
        for (const outputs::PagedPiece& piece : outputs::SplitPagedText(bytes)) {
            const std::string name = outputs::PageName(outputs::kText, piece.page, piece.id) + "." +
                                     outputs::kTextExtension;
            const MemoryFile piece_bytes{reinterpret_cast<const uint8_t*>(piece.bytes.data()), piece.bytes.size()};
            list.push_back(Output{tag + AsciiToWide(name.c_str()), piece_bytes, true});
        }
        // Each piece takes the place its own file would have in the listing.
        std::stable_sort(list.begin(), list.end(), ListedBefore);
    }
    return ScanOutputs(context, record, folder, list, text_mode);
}

}  // namespace norvex
