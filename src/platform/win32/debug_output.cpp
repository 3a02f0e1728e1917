// Win32 debugger output through OutputDebugStringW.
#include <windows.h>

#include "platform/debug_output_native.h"

namespace norvex {

namespace platform {

void SendToDebugger(const nxchar* text) { OutputDebugStringW(text); }

}  // namespace platform

}  // namespace norvex
