// The call contract of the suite's CAD library Draxum.dll: its entry points and the drawing text callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvex/norvex.h"

namespace norvex {

// A drawing created in the library; 0 is none.
using DrwHandle = uintptr_t;

// The kind of an item that is a text: its bytes are in the ANSI code page.
inline constexpr int kDrwTextItem = 1;

// Called for each item of a loaded drawing with the context given to
// drwLoadDataFromFile; returning 0 ends the loading early.
using DrwItemCallback = int(NORVEX_CALL*)(void* context, int kind, const char* bytes, int length);

using DrwCreateFunction = DrwHandle(NORVEX_CALL*)();
using DrwDestroyFunction = int(NORVEX_CALL*)(DrwHandle drawing);
// Loads the drawing at `ansi_path` and reports its items before returning;
// 0 when the file could not be loaded to its end. The three reserved
// arguments are 0.
using DrwLoadFunction = int(NORVEX_CALL*)(DrwHandle drawing, int reserved1, int reserved2, DrwItemCallback callback,
                                          void* context, const char* ansi_path, int reserved3);
// The optional entry point drwLoadDataFromMemory: loads the drawing of `length` bytes at `bytes`
// as the file loader loads a file; 0 when it could not be loaded to its end.
using DrwLoadMemoryFunction = int(NORVEX_CALL*)(DrwHandle drawing, DrwItemCallback callback, void* context,
                                                const uint8_t* bytes, size_t length);
// The shape of the entry points this system never calls: they answer 0.
using DrwUnusedFunction = int(NORVEX_CALL*)(DrwHandle drawing);

}  // namespace norvex
