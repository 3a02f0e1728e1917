// The entry hook of the tree walks: one function, set only by tests, checked without a lock when unset.
#include "platform/entry_hook.h"
#include "platform/platform.h"
#include "platform/test_hook.h"

namespace norvex {

namespace platform {
namespace {

TestHook<void(const nxstring&)>& Hook() {
    static TestHook<void(const nxstring&)> hook;
    return hook;
}

}  // namespace

void RunEntryHook(const nxstring& name) { Hook().Run(name); }

void SetEntryHookForTesting(EntryHook hook) { Hook().Set(std::move(hook)); }

}  // namespace platform

}  // namespace norvex
