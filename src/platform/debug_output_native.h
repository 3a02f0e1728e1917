// The platform's own debugger output, behind DebugOutput and its test sink.
#pragma once

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// Passes one NUL-terminated string on without blocking; implemented by posix/ and win32/.
void SendToDebugger(const nxchar* text);

}  // namespace platform

}  // namespace norvex
