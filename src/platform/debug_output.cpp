// DebugOutput with the test sink in front of the platform's own debugger output.
#include "platform/debug_output_native.h"
#include "platform/platform.h"
#include "platform/test_hook.h"

namespace norvex {

namespace platform {
namespace {

TestHook<void(const nxchar*)>& Sink() {
    static TestHook<void(const nxchar*)> sink;
    return sink;
}

}  // namespace

void DebugOutput(const nxchar* text) {
    if (text == nullptr) return;
    if (!Sink().Run(text)) SendToDebugger(text);
}

void SetDebugSinkForTesting(DebugSink sink) { Sink().Set(std::move(sink)); }

}  // namespace platform

}  // namespace norvex
