// Clean-up of the files a companion left in a working folder.
#pragma once

#include "base/nxstring.h"

namespace norvex {

// Deletes every file (never a folder) of `folder` whose name matches the wildcard `pattern`,
// read-only ones included; the number of files deleted.
int DeleteFilesByPatternW(const nxstring& pattern, const nxstring& folder);

}  // namespace norvex
