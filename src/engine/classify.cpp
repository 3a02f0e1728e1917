// The engine's type tests: built-in or host extension lists as the Flag word selects, and the queue type of a walked or pushed file.
#include "engine/norvex.h"
#include "filetypes/extension_lists.h"

namespace norvex {

namespace {

// Built-in list when the all-types bit or the kind's own bit is set, else the host's list.
int IsOfKind(uint32_t flag, uint32_t kind_bit, const ExtensionList& builtin,
             const std::vector<nxstring>& host, const nxstring& path) {
    const nxstring ext = ExtensionOf(path);
    if (ext.empty()) return 0;
    if ((flag & (NORVEX_FLAG_ALL_FILE_TYPES | kind_bit)) != 0) return InList(builtin, ext);
    return InList(host, ext);
}

}  // namespace

int CNorvex::IsDocType(const nxstring& path) const {
    return IsOfKind(settings_.flag, NORVEX_FLAG_BUILTIN_DOC_TYPES, kDocumentExtensions, lists_.doc_types, path);
}

int CNorvex::IsImageType(const nxstring& path) const {
    return IsOfKind(settings_.flag, NORVEX_FLAG_BUILTIN_IMG_TYPES, kImageExtensions, lists_.img_types, path);
}

int CNorvex::IsArchiveType(const nxstring& path) const {
    return IsOfKind(settings_.flag, NORVEX_FLAG_BUILTIN_ZIP_TYPES, kArchiveExtensions, lists_.zip_types, path);
}

int CNorvex::IsOtherScannable(const nxstring& path) const {
    const nxstring ext = ExtensionOf(path);   // a file without one (README, Makefile) is in no list
    return !InList(kExecutableExtensions, ext) && !InList(kVideoExtensions, ext) && !InList(kAudioExtensions, ext);
}

uint32_t CNorvex::FileKind(const nxstring& path, KindOrder order) const {
    if (IsDocType(path)) return QUEUE_DOCUMENT;
    const bool image = IsImageType(path) != 0;
    const bool archive = IsArchiveType(path) != 0;
    if (image && (order == KindOrder::kImageFirst || !archive)) return QUEUE_IMAGE;
    return archive ? uint32_t{QUEUE_ARCHIVE} : 0;
}

uint32_t CNorvex::WalkedFileType(const nxstring& path) const {
    const uint32_t kind = FileKind(path, KindOrder::kImageFirst);
    if (kind != 0) return kind;
    return (settings_.flag & NORVEX_FLAG_ALL_FILE_TYPES) != 0 && IsOtherScannable(path) ? uint32_t{QUEUE_OTHER} : 0;
}

uint32_t CNorvex::ClassifyQueueType(const nxstring& path) const {
    const uint32_t kind = FileKind(path, KindOrder::kArchiveFirst);
    return kind != 0 ? kind : QUEUE_OTHER;
}

}  // namespace norvex
