// POSIX companion-library loading with dlopen: the folder of libnorvex.so first, then the default search.
#include <dlfcn.h>
#include <errno.h>

#include "platform/module.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {

// dlopen sets no errno; ENOENT stands for "not found or not loadable".
ModuleHandle LoadModuleBesideLibrary(const nxstring& file_name, int& error) {
    const std::string name = NativePath(file_name);
    const std::string beside = NativePath(LibraryFolder() + file_name);
    for (const std::string& candidate : {beside, name}) {
        if (void* loaded = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) return loaded;
    }
    for (const std::string& candidate : {beside, name}) {
        if (void* loaded = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return loaded;
    }
    error = ENOENT;
    return nullptr;
}

void* ModuleEntryPoint(ModuleHandle module, const char* name, int& error) {
    dlerror();
    void* address = dlsym(module, name);
    if (address == nullptr) error = ENOENT;
    return address;
}

}  // namespace platform

}  // namespace norvex
