// Joining and splitting path strings at the native separator.
#include "text/paths.h"

namespace norvex {

nxstring WithSeparator(const nxstring& folder) {
    if (!folder.empty() && folder.back() == kPathSeparator) return folder;
    return folder + kPathSeparator;
}

nxstring JoinPath(const nxstring& folder, const nxstring& name) { return WithSeparator(folder) + name; }

nxstring FinalComponent(const nxstring& path) {
    const size_t separator = path.rfind(kPathSeparator);
    return separator == nxstring::npos ? path : path.substr(separator + 1);
}

nxstring PlainFileName(const nxstring& name) {
    const size_t separator = name.find_last_of(NX("/\\:"));
    nxstring plain = separator == nxstring::npos ? name : name.substr(separator + 1);
    // Trailing dots and blanks go, as Windows drops them: ".." and "x.docx. " cannot name
    // another folder or hide the extension.
    while (!plain.empty() && (plain.back() == NX('.') || plain.back() == NX(' '))) plain.pop_back();
    for (nxchar& c : plain) {
        if (c < 0x20 || c == 0x7F || nxstring(NX("*?\"<>|")).find(c) != nxstring::npos) c = NX('_');
    }
    return plain;
}

}  // namespace norvex
