// The output scan: the files a conversion wrote, with page numbers from their names and the encrypted mark.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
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

// One output named `name` in `folder`: the file itself, or a piece of the paged-text file
// (`offset` and `size` of its bytes there).
struct Output {
    nxstring name;
    int64_t offset = -1;   // -1: the file itself
    uint32_t size = 0;
};

// Takes the page number and the encrypted mark from the output's name and scans it, the file or
// the bytes given; 1 when it matched.
int ScanOutput(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& name,
               const MemoryFile* bytes, uint32_t text_mode) {
    MatchPageFileName(WideToAnsi(name), &record.page_index);
    if (ContainsNoCase(name, AsciiToWide(outputs::kEncryptedMark))) record.MarkEncrypted();
    if (InList(kImageExtensions, ExtensionOf(name))) {
        if (InList(kImageExtensions, ExtensionOf(record.reported_path)) == 0) record.picture_output = 1;
        const bool from_mail = InList(kMailExtensions, ExtensionOf(record.reported_path)) != 0;
        if ((context.worker.ConfigFlag() & NORVEX_FLAG_MAIL_IMAGES) == 0 && from_mail) return 0;
    }
    const nxstring path = JoinPath(folder, name);
    const int found = bytes != nullptr ? context.worker.ScanOutputBytes(context.scan, path, *bytes, record, text_mode)
                                       : context.worker.ScanOutputFile(context.scan, path, record, text_mode);
    return found != 0 ? 1 : 0;
}

// Scans the outputs in order; the pieces are read from `paged` one at a time.
int ScanOutputs(RouteContext& context, CFileInfo& record, const nxstring& folder, const std::vector<Output>& list,
                platform::InputFile* paged, uint32_t text_mode) {
    std::vector<uint8_t> piece;
    int result = 0;
    for (const Output& output : list) {
        if (context.scan.Ends()) break;
        int found = 0;
        if (output.offset < 0) {
            found = ScanOutput(context, record, folder, output.name, nullptr, text_mode);
        } else {
            piece.resize(output.size);
            // A piece that cannot be read back whole is left out, as a page file that vanished.
            if (!paged->Seek(output.offset) || ReadUpTo(*paged, piece.data(), piece.size()) != output.size) continue;
            const MemoryFile bytes{piece.data(), piece.size()};
            found = ScanOutput(context, record, folder, output.name, &bytes, text_mode);
        }
        if (found != 0) result = 1;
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
        list.push_back(Output{std::move(entry.name)});
    }
    return list;
}

// The whole pieces of the open paged-text file, each under the name of the page file it stands
// for; none when the signature is missing. Reading ends at a piece cut short.
std::vector<Output> ListPagedPieces(platform::InputFile& paged, const nxstring& tag) {
    std::vector<Output> pieces;
    unsigned char header[outputs::kPagedHeaderBytes];
    if (ReadUpTo(paged, header, outputs::kPagedSignatureBytes) != int64_t(outputs::kPagedSignatureBytes) ||
        std::memcmp(header, outputs::kPagedSignature, outputs::kPagedSignatureBytes) != 0) {
        return pieces;
    }
    int64_t at = outputs::kPagedSignatureBytes;
    const int64_t size = paged.Size();
    outputs::PagedPiece piece;
    while (paged.Seek(at) && ReadUpTo(paged, header, sizeof header) == int64_t(sizeof header) &&
           outputs::ReadPagedPieceHeader(header, piece)) {
        at += sizeof header;
        if (piece.size > size - at) break;
        const std::string name =
            outputs::PageName(outputs::kText, piece.page, piece.id) + "." + outputs::kTextExtension;
        pieces.push_back(Output{tag + AsciiToWide(name.c_str()), at, piece.size});
        at += piece.size;
    }
    return pieces;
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
    return ScanOutputs(context, record, folder, ListOutputs(folder, pattern), nullptr, text_mode);
}

int ScanPageTexts(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& tag,
                  uint32_t text_mode) {
    std::vector<Output> list =
        ListOutputs(folder, tag + outputs::KindPattern(outputs::kText, outputs::kTextExtension));
    platform::InputFile paged;
    if (paged.Open(JoinPath(folder, tag + AsciiToWide(outputs::kPagedText))) == 0) {
        std::vector<Output> pieces = ListPagedPieces(paged, tag);
        list.insert(list.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
        // Each piece takes the place its own file would have in the listing.
        std::stable_sort(list.begin(), list.end(), ListedBefore);
    }
    return ScanOutputs(context, record, folder, list, &paged, text_mode);
}

}  // namespace norvex
