// Loading a shared library of the suite into the process by name, and looking up its entry points.
#pragma once

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// The module called `name`, loaded for good (it is never unloaded): one already
// loaded into the process is used as it is; otherwise Windows loads it with the
// system's normal search order, POSIX from the folder of this library first and
// then with the default search. nullptr when it cannot be loaded.
void* OpenLibraryModule(const nxstring& name);

// The address of the entry point `name` in `module`, or nullptr when it has none.
void* LibraryEntryPoint(void* module, const char* name);

}  // namespace platform

}  // namespace norvex
