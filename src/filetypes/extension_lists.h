// The seven built-in extension lists and the one rule for taking a path's extension.
#pragma once

#include <cstddef>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

// A constant list of extensions without the dot.
struct ExtensionList {
    const nxchar* const* items;
    size_t count;
};

extern const ExtensionList kDocumentExtensions;    // 27 + OpenDocument, OOXML variants, epub, vsdx, ofd (54)
extern const ExtensionList kImageExtensions;       // 11
extern const ExtensionList kArchiveExtensions;     // 42 + xz txz zst tzst lz4
extern const ExtensionList kMailExtensions;        // 3
extern const ExtensionList kExecutableExtensions;  // 17
extern const ExtensionList kVideoExtensions;       // 30
extern const ExtensionList kAudioExtensions;       // 62

// The text after the last '.' of the path's final component ('/', '\\' and the display path's '|'
// end components); empty when that component has no '.' (or ends in one).
nxstring ExtensionOf(const nxstring& path);

// 1 when `ext` equals an entry of the list without regard to case; an empty extension is in no list.
int InList(const ExtensionList& list, const nxstring& ext);
int InList(const std::vector<nxstring>& list, const nxstring& ext);

}  // namespace norvex
