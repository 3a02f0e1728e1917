// The entry hook of the tree walks: one function, set only by tests, checked without a lock when unset.
#include <atomic>
#include <mutex>

#include "platform/entry_hook.h"
#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

EntryHook& Hook() {
    static EntryHook hook;
    return hook;
}

std::atomic<bool> hook_installed{false};

}  // namespace

void RunEntryHook(const nxstring& name) {
    if (!hook_installed.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(HookMutex());
    if (Hook()) Hook()(name);
}

void SetEntryHookForTesting(EntryHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
    hook_installed.store(static_cast<bool>(Hook()), std::memory_order_release);
}

}  // namespace platform

}  // namespace norvex
