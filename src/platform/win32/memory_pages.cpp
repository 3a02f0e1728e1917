// Win32 page allocation: committed pages from VirtualAlloc.
#include <windows.h>

#include "platform/platform.h"

namespace norvex {

namespace platform {

void* AllocatePages(size_t bytes) {
    if (bytes == 0) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreePages(void* pages, size_t /*bytes*/) {
    if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace platform

}  // namespace norvex
