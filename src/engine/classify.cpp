// The engine's type tests: built-in or host extension lists as the Flag word selects, and the queue type of a file.
#include "filetypes/extension_lists.h"
#include "engine/norvex.h"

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
    const nxstring ext = ExtensionOf(path);
    if (ext.empty()) return 0;
    return !InList(kExecutableExtensions, ext) && !InList(kVideoExtensions, ext) && !InList(kAudioExtensions, ext);
}

uint32_t CNorvex::ClassifyQueueType(const nxstring& path) const {
    if (IsDocType(path)) return QUEUE_DOCUMENT;
    if (IsArchiveType(path)) return QUEUE_ARCHIVE;
    if (IsImageType(path)) return QUEUE_IMAGE;
    return QUEUE_OTHER;
}
