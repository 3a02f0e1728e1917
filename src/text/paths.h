// Path strings: joining a folder and a name, the trailing separator, the final component.
#pragma once

#include "base/nxstring.h"

namespace norvex {

// The folder with exactly one separator added unless it already ends in one.
nxstring WithSeparator(const nxstring& folder);
// `folder` and `name` joined by the native separator.
nxstring JoinPath(const nxstring& folder, const nxstring& name);
// The text after the last separator; the whole path when it has none.
nxstring FinalComponent(const nxstring& path);

}  // namespace norvex
