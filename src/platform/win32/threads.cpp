// Win32 time and threads: GetTickCount, Sleep and CreateThread suspended with a priority.
#include <windows.h>

#include <memory>

#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

struct ThreadStart {
    Thread::Function function;
    void* argument;
};

DWORD WINAPI ThreadEntry(LPVOID parameter) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
    return start->function(start->argument);
}

int WindowsPriority(ThreadPriority priority) {
    return priority == ThreadPriority::Highest ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_NORMAL;
}

}  // namespace

uint32_t TickCount() { return GetTickCount(); }

void SleepMs(uint32_t ms) { Sleep(ms); }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// ---- Thread ----------------------------------------------------------------

Thread::~Thread() {
    if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int Thread::Start(Function function, void* argument, ThreadPriority priority) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{function, argument});
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, start.get(), CREATE_SUSPENDED, &id);
    if (thread == nullptr) return static_cast<int>(GetLastError());
    start.release();  // the new thread owns it from here on
    if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = reinterpret_cast<intptr_t>(thread);
    id_ = id;
    SetThreadPriority(thread, WindowsPriority(priority));
    ResumeThread(thread);
    return 0;
}

}  // namespace platform

}  // namespace norvex
