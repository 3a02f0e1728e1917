// Win32 time, threads and error texts: GetTickCount, Sleep, CreateThread suspended with a priority, FormatMessage.
#include <windows.h>

#include <memory>
#include <new>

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

nxstring ErrorText(int error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0,
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    nxstring text = buffer != nullptr ? nxstring(buffer, length) : nxstring();
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) {
        wchar_t number[32];
        wsprintfW(number, L"Error 0x%08X", static_cast<unsigned>(error));
        text = number;
    }
    return text;
}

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

namespace {

// What a fiber-local slot holds: the value and its release, since the system's
// callback (of its own calling convention) receives only the slot's value.
struct StoredValue {
    ThreadStorage::Release release;
    void* value;
};

VOID NTAPI ReleaseStoredValue(PVOID stored) {
    const StoredValue* held = static_cast<StoredValue*>(stored);
    if (held == nullptr) return;
    held->release(held->value);
    delete held;
}

}  // namespace

ThreadStorage::ThreadStorage(Release release) : release_(release) {
    // Fiber-local storage calls back with the value when a thread ends, as
    // thread keys do (a thread without fibers has one fiber).
    const DWORD index = FlsAlloc(&ReleaseStoredValue);
    valid_ = index != FLS_OUT_OF_INDEXES;
    if (valid_) slot_ = index;
}

ThreadStorage::~ThreadStorage() {
    if (valid_) FlsFree(static_cast<DWORD>(slot_));
}

void* ThreadStorage::Get() const {
    const auto* held = valid_ ? static_cast<const StoredValue*>(FlsGetValue(static_cast<DWORD>(slot_))) : nullptr;
    return held != nullptr ? held->value : nullptr;
}

void ThreadStorage::Set(void* value) {
    if (!valid_) return;
    auto* held = static_cast<StoredValue*>(FlsGetValue(static_cast<DWORD>(slot_)));
    if (held != nullptr) {
        held->value = value;
        return;
    }
    held = new (std::nothrow) StoredValue{release_, value};
    if (held != nullptr && !FlsSetValue(static_cast<DWORD>(slot_), held)) delete held;
}

}  // namespace platform

}  // namespace norvex
