// POSIX module loading: dlopen from the folder of this library first, then the default search.
#include "platform/library_module.h"

#include <dlfcn.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {

void* OpenLibraryModule(const nxstring& name) {
    // dlopen hands back the loaded module when the same file is asked for again.
    const nxstring beside = LibraryFolder() + name;
    if (void* module = dlopen(NativePath(beside).c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    return dlopen(NativePath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibraryEntryPoint(void* module, const char* name) {
    return module != nullptr ? dlsym(module, name) : nullptr;
}

}  // namespace platform

}  // namespace norvex
