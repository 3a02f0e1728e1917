// DebugOutput with the test sink in front of the platform's own debugger output.
#include <atomic>
#include <mutex>

#include "platform/debug_output_native.h"
#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

DebugSink& Sink() {
    static DebugSink sink;
    return sink;
}

// Lets the usual case (no sink) skip the lock on every log line.
std::atomic<bool> sink_installed{false};

}  // namespace

void DebugOutput(const nxchar* text) {
    if (text == nullptr) return;
    if (sink_installed.load(std::memory_order_acquire)) {
        // The sink runs under the lock so that it is never called after
        // SetDebugSinkForTesting has replaced it.
        std::lock_guard<std::mutex> lock(SinkMutex());
        if (Sink()) {
            Sink()(text);
            return;
        }
    }
    SendToDebugger(text);
}

void SetDebugSinkForTesting(DebugSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
    sink_installed.store(static_cast<bool>(Sink()), std::memory_order_release);
}

}  // namespace platform

}  // namespace norvex
