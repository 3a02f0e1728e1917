// Loading a companion library by file name from beside this library, and looking up its entry points.
#pragma once

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// A loaded library; never unloaded.
using ModuleHandle = void*;

// The library `file_name` when already loaded, else loaded from the folder of this library
// (POSIX then tries the default search). Null on failure with `error` set to the system code.
ModuleHandle LoadModuleBesideLibrary(const nxstring& file_name, int& error);

// The address of the entry point `name`, or null with `error` set to the system code.
void* ModuleEntryPoint(ModuleHandle module, const char* name, int& error);

}  // namespace platform

}  // namespace norvex
