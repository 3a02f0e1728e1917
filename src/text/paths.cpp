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

}  // namespace norvex
