// Channel object naming, with the test hook that gives each test process channel objects of its own.
#pragma once

#include "base/nxstring.h"

namespace norvex {

// The production channel name.
inline constexpr const nxchar* kChannelName = NX("OCRCTRL_MEMORY_FILE_NAME");

enum class ChannelObject { Event, Mutex, Mapping };

// "EVENT_", "MUTEX_" or "FILEMAP_" followed by `channel_name`, or by the channel name in use
// when it is empty; the platform places it in its machine-wide namespace.
nxstring ChannelObjectName(ChannelObject object, const nxstring& channel_name = nxstring());

// Test hook: replaces the channel name for every channel opened afterwards in
// this process, so that tests running in parallel do not share objects.
// An empty name restores the production name.
void SetChannelNameForTesting(const nxstring& channel_name);

}  // namespace norvex
