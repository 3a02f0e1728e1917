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
// A name from outside data (an attachment's) as a plain file name: only the text after its last
// '/', '\\' or ':', trailing dots and blanks removed (so ".." leaves nothing), control and
// reserved characters ("*?\"<>|") replaced by '_'. Empty when nothing is left.
nxstring PlainFileName(const nxstring& name);

}  // namespace norvex
