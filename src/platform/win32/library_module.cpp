// Windows module loading: a module already in the process first, then LoadLibraryW's normal search order.
#include "platform/library_module.h"

#include <windows.h>

namespace norvex {

namespace platform {

void* OpenLibraryModule(const nxstring& name) {
    if (HMODULE loaded = GetModuleHandleW(name.c_str())) return loaded;
    return LoadLibraryW(name.c_str());
}

void* LibraryEntryPoint(void* module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace platform

}  // namespace norvex
