// POSIX time, thread and system-information services.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {

// Serves time, sleep, thread and processor queries from POSIX calls, and builds detached threads
// and per-thread slots on pthreads. Thread::Start hands a heap block to RunThread, which publishes
// its kernel thread id through a promise, frees the block and only then enters the caller's
// function. Start waits for that id, so id_ is valid once it returns 0.
uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count wraps about every 49.7 days: 4294967296 ms gives 0.
    // Unsigned subtraction of two ticks still works across one wrap.
    return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep stores the unslept time in remaining, so the retry continues the
    // wait instead of restarting it.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

nxstring ErrorText(int error) {
    char buffer[256];
    // The GNU form returns the text, which may or may not be in the buffer.
    return EnginePath(strerror_r(error, buffer, sizeof(buffer)));
}

int ProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 ? static_cast<int>(count) : 1;
}

// ---- Thread ------------------------------------------------------------------

namespace {

// Handed to the new thread, which owns and frees it.
struct ThreadStart {
    Thread::Function function;
    void* argument;
    ThreadPriority priority;
    std::promise<uint32_t> id;
};

void* RunThread(void* raw) {
    ThreadStart* start = static_cast<ThreadStart*>(raw);
    const uint32_t id = CurrentThreadId();
    if (start->priority == ThreadPriority::Highest) {
        // Two steps above the process, like THREAD_PRIORITY_HIGHEST. Raising a
        // thread needs privilege; without it the thread simply stays normal.
        errno = 0;
        // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
        const int nice_value = getpriority(PRIO_PROCESS, 0);
        if (errno == 0) (void)setpriority(PRIO_PROCESS, id, nice_value - 2);
    }
    const Thread::Function function = start->function;
    void* argument = start->argument;
    start->id.set_value(id);
    delete start;
    function(argument);
    return nullptr;
}

}  // namespace

Thread::~Thread() = default;  // threads run detached; nothing to close

int Thread::Start(Function function, void* argument, ThreadPriority priority) {
    ThreadStart* start = new ThreadStart{function, argument, priority, {}};
    // Taken before the thread exists, because RunThread may free start at any moment afterwards.
    std::future<uint32_t> id = start->id.get_future();
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, RunThread, start);
    if (error != 0) {
        // No thread took ownership, so the block is freed here.
        delete start;
        return error;
    }
    pthread_detach(thread);
    handle_ = static_cast<intptr_t>(thread);
    id_ = id.get();
    return 0;
}

ThreadStorage::ThreadStorage(Release release) : release_(release) {
    pthread_key_t key;
    valid_ = pthread_key_create(&key, release) == 0;
    if (valid_) slot_ = static_cast<uintptr_t>(key);
}

ThreadStorage::~ThreadStorage() {
    // Deleting the key does not call release_ for values that threads still hold.
    if (valid_) pthread_key_delete(static_cast<pthread_key_t>(slot_));
}

void* ThreadStorage::Get() const {
    return valid_ ? pthread_getspecific(static_cast<pthread_key_t>(slot_)) : nullptr;
}

void ThreadStorage::Set(void* value) {
    // The previous value is overwritten without being released.
    if (valid_) pthread_setspecific(static_cast<pthread_key_t>(slot_), value);
}

}  // namespace platform

}  // namespace norvex
