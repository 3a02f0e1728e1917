// Win32 companion-library loading beside this DLL and entry-point lookup.
#include <windows.h>

#include "platform/module.h"
#include "platform/platform.h"

namespace norvex {

namespace platform {

// Only the copy beside this DLL is loaded: a bare name would also search the current folder.
ModuleHandle LoadModuleBesideLibrary(const nxstring& file_name, int& error) {
    HMODULE module = GetModuleHandleW(file_name.c_str());
    if (module == nullptr) module = LoadLibraryW((LibraryFolder() + file_name).c_str());
    if (module == nullptr) error = static_cast<int>(GetLastError());
    return module;
}

void* ModuleEntryPoint(ModuleHandle module, const char* name, int& error) {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name);
    if (address == nullptr) error = static_cast<int>(GetLastError());
    return reinterpret_cast<void*>(address);
}

}  // namespace platform

}  // namespace norvex
