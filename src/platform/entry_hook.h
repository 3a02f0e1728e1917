// The test hook the tree delete and the walk call before they open or remove an entry.
#pragma once

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// Runs the hook SetEntryHookForTesting installed, if any, with the entry's final name.
void RunEntryHook(const nxstring& name);

}  // namespace platform

}  // namespace norvex
