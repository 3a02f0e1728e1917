// POSIX page allocation: anonymous mappings, large ones advised into transparent huge pages.
#include <sys/mman.h>

#include "platform/platform.h"

namespace norvex {

namespace platform {

namespace {
// Blocks this large are worth huge pages: fewer page faults while they are first written.
constexpr size_t kHugePageWorthy = size_t(4) << 20;
}  // namespace

void* AllocatePages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE)
    if (bytes >= kHugePageWorthy) madvise(pages, bytes, MADV_HUGEPAGE);   // advice only: failure changes nothing
#endif
    return pages;
}

void FreePages(void* pages, size_t bytes) {
    if (pages != nullptr) munmap(pages, bytes);
}

}  // namespace platform

}  // namespace norvex
