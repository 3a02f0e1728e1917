// POSIX named objects: a robust process-shared mutex and a memory block in /dev/shm, a named semaphore as event.
//
// Windows lifetime is rebuilt with holder locks: every process that has an
// object open holds a shared flock() on its file in /dev/shm. Whoever closes
// the last hold (an exclusive try-lock succeeds) removes the name; an object
// whose holders all died is found unheld by the next opener and replaced.
// New objects are prepared under a temporary name (mode 0600, mutex
// initialised, size set, holder lock taken) and then published with link(),
// so no process ever sees a half-made object.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "platform/named_objects.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {
namespace {

constexpr const char* kShmFolder = "/dev/shm/";
constexpr const char* kSemaphorePrefix = "sem.";  // glibc keeps named semaphores as /dev/shm/sem.<name>
constexpr int kMaxAttempts = 100;                // bound on open/create races lost in a row
constexpr mode_t kOwnerOnly = 0600;

// The native form of an object name, or empty when it cannot name a file.
std::string NativeName(const nxstring& name) {
    const std::string native = NativePath(name);
    if (native.empty() || native.size() > 200 || native.find('/') != std::string::npos ||
        native == "." || native == "..") {
        return std::string();
    }
    return native;
}

// A suffix unique to this call machine-wide: temporary names of objects being prepared.
std::string TemporarySuffix() {
    static std::atomic<unsigned> counter{0};
    return ".new." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

bool SameFile(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// 0 when the file belongs to this process's user; EACCES for another user's.
int CheckOwner(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    return status.st_uid == geteuid() ? 0 : EACCES;
}

// The time `timeout_ms` from now on `clock`, for the waits with a deadline.
timespec DeadlineAfter(clockid_t clock, uint32_t timeout_ms) {
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

int LockFile(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Joins the live object at `path`: on 0, `fd` is open with the holder lock
// taken. ENOENT when there is no live object (one left by dead holders is
// removed first), EACCES when another user owns it, else the error code.
int JoinLive(const std::string& path, int& fd) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int opened = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (opened < 0) return errno;
        // /dev/shm is open to every account: an object of that name made by
        // another user is never joined, nor removed, whatever its mode says.
        const int owner_error = CheckOwner(opened);
        if (owner_error != 0) {
            close(opened);
            return owner_error;
        }
        if (flock(opened, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: every process that used it has ended.
            if (SameFile(opened, path)) unlink(path.c_str());
            close(opened);
            continue;
        }
        const int error = LockFile(opened, LOCK_SH);
        if (error != 0) {
            close(opened);
            return error;
        }
        if (SameFile(opened, path)) {  // not removed by its last holder meanwhile
            fd = opened;
            return 0;
        }
        close(opened);
    }
    return EAGAIN;
}

// Takes the holder lock on the prepared object `temporary` and publishes it
// as `path`. 0, EEXIST when another process published first, or the error
// code. The temporary name is gone afterwards in every case.
int Publish(int fd, const std::string& temporary, const std::string& path) {
    int error = LockFile(fd, LOCK_SH);
    if (error == 0 && link(temporary.c_str(), path.c_str()) != 0) error = errno;
    unlink(temporary.c_str());
    return error;
}

// Drops this process's hold; the last holder removes the name.
void ReleaseHeld(int fd, const std::string& path) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) unlink(path.c_str());
    close(fd);
}

// Makes an owner-only file of `size` bytes under a temporary name beside `path`.
int CreateTemporaryFile(const std::string& path, size_t size, std::string& temporary, int& fd) {
    temporary = path + TemporarySuffix();
    fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly);
    if (fd < 0) return errno;
    if (fchmod(fd, kOwnerOnly) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        close(fd);
        fd = -1;
        unlink(temporary.c_str());
        return error;
    }
    return 0;
}

// The holder file of a named object: open while this process holds the object.
struct HeldName {
    int fd = -1;
    std::string path;

    // Drops the hold; the last holder removes the name.
    void Release() {
        if (fd >= 0) ReleaseHeld(fd, path);
        fd = -1;
    }
};

// What an object type does around the shared open-or-create protocol.
struct ObjectKind {
    // Opens the native object behind a joined file descriptor.
    std::function<int(int fd)> attach;
    // Makes and prepares a new object under a temporary name; fills both.
    std::function<int(std::string& temporary, int& fd)> create;
    // Undoes `create` after another process published first.
    std::function<void()> discard;
};

// The pid in a temporary name "<prefix><pid>.<n>", or 0 when `name` is not one.
pid_t TemporaryMaker(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const size_t dot = name.find('.', prefix.size());
    if (dot == std::string::npos || dot == prefix.size() || dot + 1 == name.size()) return 0;
    const auto digits = [&](size_t from, size_t to) {
        return name.find_first_not_of("0123456789", from) >= to;
    };
    if (!digits(prefix.size(), dot) || !digits(dot + 1, name.size())) return 0;
    return static_cast<pid_t>(std::strtol(name.c_str() + prefix.size(), nullptr, 10));
}

// Removes the temporaries of `path` that a process killed while publishing left behind:
// only this user's unheld files whose maker no longer runs, since a live maker may still
// be preparing its own.
void RemoveStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = path.substr(0, slash + 1);
    const std::string prefix = path.substr(slash + 1) + ".new.";
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    const int folder_fd = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const pid_t maker = TemporaryMaker(name, prefix);
        if (maker <= 0 || kill(maker, 0) == 0 || errno != ESRCH) continue;
        const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(folder_fd, name.c_str(), 0);
        }
        close(fd);
    }
    closedir(listing);
}

// Joins the live object at `path` or publishes a new one. On 0, `held` holds
// it and `created` says which; otherwise `held` is left empty.
int OpenOrPublish(const std::string& path, const ObjectKind& kind, HeldName& held, bool& created) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        int fd = -1;
        int error = JoinLive(path, fd);
        if (error == 0) {
            error = kind.attach(fd);
            if (error != 0) {
                ReleaseHeld(fd, path);
                return error;
            }
            held = {fd, path};
            created = false;
            return 0;
        }
        if (error != ENOENT) return error;

        if (attempt == 0) RemoveStaleTemporaries(path);
        std::string temporary;
        int prepared = -1;
        error = kind.create(temporary, prepared);
        if (error != 0) return error;
        error = Publish(prepared, temporary, path);
        if (error == 0) {
            held = {prepared, path};
            created = true;
            return 0;
        }
        kind.discard();
        close(prepared);
        if (error != EEXIST) return error;
    }
    return EAGAIN;
}

// Maps `size` bytes of `fd`, refusing a file shorter than that.
int MapFile(int fd, size_t size, void*& view) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    if (static_cast<uint64_t>(status.st_size) < size) return EINVAL;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return errno;
    view = mapped;
    return 0;
}

}  // namespace

// ---- ObjectSecurity ------------------------------------------------------------

struct ObjectSecurity::State {
    bool built = false;
};

ObjectSecurity::ObjectSecurity() : state_(new State) {}
ObjectSecurity::~ObjectSecurity() = default;

int ObjectSecurity::BuildOwnerOnly(uint32_t /*access_mask*/, SecurityStep& /*failed_step*/) {
    state_->built = true;  // every object is created with mode 0600 anyway
    return 0;
}

bool ObjectSecurity::built() const { return state_->built; }
void* ObjectSecurity::native() const { return nullptr; }

// ---- NamedMutex ----------------------------------------------------------------

struct NamedMutex::State {
    HeldName held;
    pthread_mutex_t* mutex = nullptr;
};

NamedMutex::NamedMutex() : state_(new State) {}
NamedMutex::~NamedMutex() { Close(); }

int NamedMutex::OpenOrCreate(const nxstring& name, const ObjectSecurity& /*security*/) {
    if (IsOpen()) return 0;
    const std::string native = NativeName(name);
    if (native.empty()) return EINVAL;
    const std::string path = kShmFolder + native;
    State& state = *state_;

    auto map = [&state](int fd) {
        void* view = nullptr;
        const int error = MapFile(fd, sizeof(pthread_mutex_t), view);
        state.mutex = static_cast<pthread_mutex_t*>(view);
        return error;
    };
    auto unmap = [&state] {
        if (state.mutex != nullptr) munmap(state.mutex, sizeof(pthread_mutex_t));
        state.mutex = nullptr;
    };
    ObjectKind kind;
    kind.attach = map;
    kind.create = [&](std::string& temporary, int& fd) {
        int error = CreateTemporaryFile(path, sizeof(pthread_mutex_t), temporary, fd);
        if (error == 0) error = map(fd);
        if (error == 0) {
            // Recursive like a Windows mutex; robust so that an owner's death
            // is reported to the next locker instead of blocking it forever.
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
            error = pthread_mutex_init(state.mutex, &attributes);
            pthread_mutexattr_destroy(&attributes);
        }
        if (error != 0 && fd >= 0) {
            unmap();
            close(fd);
            unlink(temporary.c_str());
        }
        return error;
    };
    kind.discard = unmap;

    bool created = false;
    return OpenOrPublish(path, kind, state.held, created);
}

bool NamedMutex::IsOpen() const { return state_->mutex != nullptr; }

NamedMutex::LockResult NamedMutex::Lock(uint32_t timeout_ms) {
    if (!IsOpen()) return LockResult::Failed;
    int result = 0;
    if (timeout_ms == kWaitForever) {
        result = pthread_mutex_lock(state_->mutex);
    } else {
        // timedlock measures on the real-time clock; a clock step only shortens or
        // lengthens this one bounded wait.
        const timespec deadline = DeadlineAfter(CLOCK_REALTIME, timeout_ms);
        result = pthread_mutex_timedlock(state_->mutex, &deadline);
    }
    if (result == 0) return LockResult::Acquired;
    if (result == ETIMEDOUT) return LockResult::TimedOut;
    if (result == EOWNERDEAD) {
        pthread_mutex_consistent(state_->mutex);
        return LockResult::Abandoned;
    }
    return LockResult::Failed;
}

void NamedMutex::Unlock() {
    if (IsOpen()) pthread_mutex_unlock(state_->mutex);
}

void NamedMutex::Close() {
    State& state = *state_;
    if (state.mutex != nullptr) munmap(state.mutex, sizeof(pthread_mutex_t));
    state.mutex = nullptr;
    state.held.Release();
}

// ---- NamedEvent ----------------------------------------------------------------

struct NamedEvent::State {
    HeldName held;
    sem_t* semaphore = nullptr;
    std::mutex set_lock;  // Set's check-then-post, among this process's threads
};

NamedEvent::NamedEvent() : state_(new State) {}
NamedEvent::~NamedEvent() { Close(); }

int NamedEvent::OpenOrCreate(const nxstring& name, const ObjectSecurity& /*security*/) {
    if (IsOpen()) return 0;
    const std::string native = NativeName(name);
    if (native.empty()) return EINVAL;
    const std::string path = std::string(kShmFolder) + kSemaphorePrefix + native;
    State& state = *state_;

    ObjectKind kind;
    kind.attach = [&](int) {
        state.semaphore = sem_open(("/" + native).c_str(), 0);
        if (state.semaphore != SEM_FAILED) return 0;
        state.semaphore = nullptr;
        return errno;
    };
    kind.create = [&](std::string& temporary, int& fd) {
        const std::string suffix = TemporarySuffix();
        state.semaphore = sem_open(("/" + native + suffix).c_str(), O_CREAT | O_EXCL, kOwnerOnly, 0);
        if (state.semaphore == SEM_FAILED) {
            state.semaphore = nullptr;
            return errno;
        }
        temporary = path + suffix;
        fd = open(temporary.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && fchmod(fd, kOwnerOnly) == 0) return 0;
        const int error = errno;
        if (fd >= 0) close(fd);
        sem_close(state.semaphore);
        state.semaphore = nullptr;
        unlink(temporary.c_str());
        return error;
    };
    kind.discard = [&] {
        sem_close(state.semaphore);
        state.semaphore = nullptr;
    };

    bool created = false;
    return OpenOrPublish(path, kind, state.held, created);
}

bool NamedEvent::IsOpen() const { return state_->semaphore != nullptr; }

void NamedEvent::Set() {
    if (!IsOpen()) return;
    State& state = *state_;
    std::lock_guard<std::mutex> guard(state.set_lock);
    // The byte-range lock serialises setters of all processes, so the count
    // never goes above 1 however many signal at once.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    while (fcntl(state.held.fd, F_OFD_SETLKW, &range) != 0 && errno == EINTR) {
    }
    int value = 0;
    if (sem_getvalue(state.semaphore, &value) == 0 && value < 1) sem_post(state.semaphore);
    range.l_type = F_UNLCK;
    fcntl(state.held.fd, F_OFD_SETLK, &range);
}

bool NamedEvent::Wait(uint32_t timeout_ms) {
    if (!IsOpen()) return false;
    sem_t* semaphore = state_->semaphore;
    if (timeout_ms == 0xFFFFFFFFu) {
        while (sem_wait(semaphore) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    const timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, timeout_ms);
    while (sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void NamedEvent::Close() {
    State& state = *state_;
    if (state.semaphore != nullptr) sem_close(state.semaphore);
    state.semaphore = nullptr;
    state.held.Release();
}

// ---- SharedMemory --------------------------------------------------------------

struct SharedMemory::State {
    HeldName held;
    size_t size = 0;
    void* view = nullptr;
};

SharedMemory::SharedMemory() : state_(new State) {}
SharedMemory::~SharedMemory() { Close(); }

int SharedMemory::OpenOrCreate(const nxstring& name, size_t size, const ObjectSecurity& /*security*/,
                               bool& created) {
    created = false;
    if (IsOpen()) return 0;
    const std::string native = NativeName(name);
    if (native.empty() || size == 0) return EINVAL;
    const std::string path = kShmFolder + native;
    State& state = *state_;

    ObjectKind kind;
    kind.attach = [size](int fd) {
        struct stat status {};
        if (fstat(fd, &status) != 0) return errno;
        return static_cast<uint64_t>(status.st_size) < size ? EINVAL : 0;
    };
    kind.create = [&](std::string& temporary, int& fd) {
        return CreateTemporaryFile(path, size, temporary, fd);
    };
    kind.discard = [] {};

    const int error = OpenOrPublish(path, kind, state.held, created);
    if (error == 0) state.size = size;
    return error;
}

bool SharedMemory::IsOpen() const { return state_->held.fd >= 0; }

int SharedMemory::Map() {
    State& state = *state_;
    if (state.view != nullptr) return 0;
    if (state.held.fd < 0) return EBADF;
    return MapFile(state.held.fd, state.size, state.view);
}

void* SharedMemory::view() const { return state_->view; }

void SharedMemory::Unmap() {
    State& state = *state_;
    if (state.view != nullptr) munmap(state.view, state.size);
    state.view = nullptr;
}

void SharedMemory::Close() {
    Unmap();
    State& state = *state_;
    state.held.Release();
}

bool NamedObjectsMayExist(const std::vector<nxstring>& names) {
    std::vector<std::string> natives;
    for (const nxstring& name : names) {
        const std::string native = NativeName(name);
        if (!native.empty()) natives.push_back(native);
    }
    DIR* listing = opendir(kShmFolder);
    if (listing == nullptr) return true;   // unknown: the caller opens them to see
    bool found = false;
    while (const dirent* entry = found ? nullptr : readdir(listing)) {
        // The mutex and the memory under their names, the event's semaphore under "sem." + name;
        // a temporary of either under its name + ".new.".
        const char* name = entry->d_name;
        if (std::strncmp(name, kSemaphorePrefix, std::strlen(kSemaphorePrefix)) == 0) name += std::strlen(kSemaphorePrefix);
        for (const std::string& native : natives) {
            if (std::strncmp(name, native.c_str(), native.size()) != 0) continue;
            const char* rest = name + native.size();
            if (*rest == 0 || std::strncmp(rest, ".new.", 5) == 0) found = true;
        }
    }
    closedir(listing);
    return found;
}

}  // namespace platform

}  // namespace norvex
