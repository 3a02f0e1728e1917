// Win32 debugger output through OutputDebugStringW, with the test sink in front of it.
#include <windows.h>

#include <mutex>

#include "platform/platform.h"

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

}  // namespace

void DebugOutput(const nxchar* text) {
    if (text == nullptr) return;
    {
        // The sink runs under the lock so that it is never called after
        // SetDebugSinkForTesting has replaced it.
        std::lock_guard<std::mutex> lock(SinkMutex());
        if (Sink()) {
            Sink()(text);
            return;
        }
    }
    OutputDebugStringW(text);
}

void SetDebugSinkForTesting(DebugSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

}  // namespace platform
