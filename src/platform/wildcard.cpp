// Case-insensitive '*'/'?' matching of file names, shared by every platform.
#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

nxchar FoldAscii(nxchar c) { return (c >= u'A' && c <= u'Z') ? static_cast<nxchar>(c + 32) : c; }

}  // namespace

bool WildcardMatch(const nxstring& pattern, const nxstring& name) {
    size_t p = 0, n = 0;
    size_t star = nxstring::npos, resume = 0;  // last '*' seen and where its match ends
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star != nxstring::npos) {
            p = star + 1;  // let the last '*' swallow one more character
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // As on Windows, a final ".*" also matches a name without an extension ("*.*" lists all).
    if (pattern.size() - p == 2 && pattern[p] == u'.' && pattern[p + 1] == u'*') return true;
    return p == pattern.size();
}

}  // namespace platform

}  // namespace norvex
