// POSIX child processes: posix_spawn with a deadline, double-fork detached starts, the /proc process list and SIGKILL.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/native_path.h"
#include "platform/process.h"

extern char** environ;

namespace norvex {

namespace platform {
namespace {

// The command as execve wants it; the strings live as long as the object.
class NativeArgv {
public:
    explicit NativeArgv(const std::vector<nxstring>& command) {
        strings_.reserve(command.size());
        for (const nxstring& element : command) strings_.push_back(NativePath(element));
        for (std::string& element : strings_) pointers_.push_back(&element[0]);
        pointers_.push_back(nullptr);
    }
    bool empty() const { return strings_.empty() || strings_[0].empty(); }
    const char* program() const { return pointers_[0]; }
    char* const* argv() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The Windows exception code that stands for a child killed by `signal`, or 0
// when that signal is not one of the fatal ones (the child then simply ended).
uint32_t ExceptionCodeOfSignal(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return 0xC0000005u;  // access violation
        case SIGBUS: return 0x80000002u;   // data misalignment
        case SIGFPE: return 0xC0000094u;   // integer divide by zero
        default: return 0;
    }
}

ChildOutcome OutcomeOfStatus(int status) {
    ChildOutcome outcome;
    if (WIFEXITED(status)) outcome.exit_code = static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        outcome.exception_code = ExceptionCodeOfSignal(WTERMSIG(status));
        if (outcome.exception_code != 0) outcome.end = ChildEnd::Crashed;
    }
    return outcome;
}

// Blocks until `pid` is reaped; EINTR is retried.
void ReapBlocking(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Waits up to `ms` milliseconds (-1: forever) for the child to change state.
// With a process descriptor the wait ends as soon as it exits; without one
// (kernels before 5.3) it sleeps in short steps.
void WaitForChild(int pidfd, int ms) {
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        (void)poll(&entry, 1, ms);
        return;
    }
    constexpr int kStepMs = 5;
    const int step = (ms < 0 || ms > kStepMs) ? kStepMs : ms;
    timespec pause{0, static_cast<long>(step) * 1000000L};
    (void)nanosleep(&pause, nullptr);
}

// Ends the overdue child, not yet reaped, and every process of its group. The
// child is signalled through its process descriptor when there is one; its
// group id cannot have been reused while the child is unreaped.
void EndChildGroup(pid_t pid, int pidfd) {
    if (pidfd < 0 || syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0) kill(pid, SIGKILL);
    kill(-pid, SIGKILL);
}

// Spawn attributes shared by every start: default signal handling and an
// empty signal mask in the child, whatever the calling thread has.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    // The child leads a process group of its own, which a time-out ends as a whole.
    void OwnProcessGroup() {
        short flags = 0;
        posix_spawnattr_getflags(&attributes_, &flags);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// File actions of a hidden child: the three standard streams on /dev/null and
// no other descriptor of this process.
class HiddenStreams {
public:
    HiddenStreams() {
        posix_spawn_file_actions_init(&actions_);
        for (int fd = 0; fd <= 2; ++fd) {
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_RDWR, 0);
        }
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
    ~HiddenStreams() { posix_spawn_file_actions_destroy(&actions_); }
    HiddenStreams(const HiddenStreams&) = delete;
    HiddenStreams& operator=(const HiddenStreams&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// What the forked copies of StartDetached tell the caller through the report pipe, one
// message of each at most: the program's process id, or the errno of a failed fork or exec.
struct DetachedReport {
    enum Kind : int32_t { kStarted = 1, kFailed = 2 };
    int32_t kind;
    int32_t value;
};

void Report(int report, DetachedReport::Kind kind, int value) {
    const DetachedReport message{kind, value};
    (void)!write(report, &message, sizeof message);
}

// The grandchild side of StartDetached; runs after fork, so it uses only
// async-signal-safe calls. Reports its id, or a failed exec, through `report` and exits.
[[noreturn]] void ExecDetached(const NativeArgv& command, int report) {
    // Keep the report descriptor above the standard streams, then give the
    // program /dev/null and nothing else.
    const int reporter = fcntl(report, F_DUPFD_CLOEXEC, 3);
    const int null_fd = reporter < 0 ? -1 : open("/dev/null", O_RDWR);
    if (null_fd < 0) {
        Report(reporter < 0 ? report : reporter, DetachedReport::kFailed, errno);
        _exit(127);
    }
    Report(reporter, DetachedReport::kStarted, static_cast<int>(getpid()));
    setsid();
    for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
    if (reporter > 3) close_range(3, static_cast<unsigned>(reporter) - 1, 0);
    close_range(static_cast<unsigned>(reporter) + 1, ~0u, 0);

    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    execve(command.program(), command.argv(), environ);
    Report(reporter, DetachedReport::kFailed, errno);
    _exit(127);
}

// Reads one /proc/<pid>/<name> file into `text`; false when it cannot be read.
bool ReadProcFile(const std::string& folder, const char* name, std::string& text) {
    const int fd = open((folder + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1024];
    const ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length <= 0) return false;
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}

// The full path of the process's executable; empty when the link cannot be
// read (kernel threads, other users' processes).
std::string ExecutableOf(const std::string& folder) {
    char target[PATH_MAX];
    const ssize_t length = readlink((folder + "exe").c_str(), target, sizeof target - 1);
    if (length <= 0) return std::string();
    std::string path(target, static_cast<size_t>(length));
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

// Base name of the executable, or the process's comm when the executable is
// unknown. Empty when neither can be read.
std::string ImageNameOf(const std::string& folder, const std::string& executable) {
    if (!executable.empty()) return executable.substr(executable.rfind('/') + 1);
    std::string comm;
    if (!ReadProcFile(folder, "comm", comm)) return std::string();
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

// The parent id from /proc/<pid>/stat ("pid (comm) state ppid ..."); the comm
// may itself hold spaces and parentheses, so parsing starts after the last ')'.
bool ParentIdOf(const std::string& folder, uint32_t& parent_id) {
    std::string stat;
    if (!ReadProcFile(folder, "stat", stat)) return false;
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 4 >= stat.size()) return false;
    // A process that has ended but is not reaped yet (zombie) or is being torn down runs no
    // more; listing it would make a companion that was just ended look alive.
    const char state = stat[close_paren + 2];
    if (state == 'Z' || state == 'X') return false;
    char* end = nullptr;
    const unsigned long value = strtoul(stat.c_str() + close_paren + 4, &end, 10);
    if (end == stat.c_str() + close_paren + 4) return false;
    parent_id = static_cast<uint32_t>(value);
    return true;
}

// Starts `command` hidden, leading a process group of its own. 0 with `pid`, or the error code.
int SpawnHiddenGroup(const std::vector<nxstring>& command, pid_t& pid) {
    const NativeArgv native(command);
    if (native.empty()) return ENOENT;
    SpawnAttributes attributes;
    attributes.OwnProcessGroup();
    const HiddenStreams streams;
    return posix_spawn(&pid, native.program(), streams.get(), attributes.get(), native.argv(), environ);
}

}  // namespace

int RunSupervised(const std::vector<nxstring>& command, uint32_t timeout_ms, ChildOutcome& outcome,
                  ChildWatcher* watcher) {
    pid_t pid = 0;
    const int error = SpawnHiddenGroup(command, pid);
    if (error != 0) return error;

    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const ChildIdentity identity = IdentifyProcess(static_cast<uint32_t>(pid));
    if (watcher != nullptr) watcher->ChildStarted(identity);
    const uint64_t start = MonotonicMs();
    bool timed_out = false;
    for (;;) {
        // Seen ended but left unreaped, so that the watcher is told while the id is still its.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;   // ECHILD: reaped behind our back (SIGCHLD ignored)
        }
        if (info.si_pid == pid) break;
        int wait_ms = -1;
        if (timeout_ms != kNoTimeLimit) {
            const uint64_t elapsed = MonotonicMs() - start;
            if (elapsed > timeout_ms) {
                EndChildGroup(pid, pidfd);
                timed_out = true;
                break;
            }
            const uint64_t remaining = timeout_ms - elapsed + 1;
            wait_ms = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
        }
        WaitForChild(pidfd, wait_ms);
    }
    if (watcher != nullptr) watcher->ChildEnded(identity);
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (timed_out) outcome = ChildOutcome{ChildEnd::TimedOut, 0};
    else outcome = reaped == pid ? OutcomeOfStatus(status) : ChildOutcome{};
    if (pidfd >= 0) close(pidfd);
    return 0;
}

ChildIdentity IdentifyProcess(uint32_t id) {
    ChildIdentity identity{id, 0};
    std::string stat;
    if (!ReadProcFile("/proc/" + std::to_string(id) + "/", "stat", stat)) return identity;
    // "pid (comm) state ppid ...": the start time is the 20th field after the comm.
    size_t position = stat.rfind(')');
    if (position == std::string::npos) return identity;
    for (int field = 0; field < 20 && position != std::string::npos; ++field) position = stat.find(' ', position + 1);
    if (position == std::string::npos) return identity;
    identity.start_time = strtoull(stat.c_str() + position + 1, nullptr, 10);
    // An ended process that is not reaped yet runs no more.
    const size_t state = stat.rfind(')') + 2;
    if (state < stat.size() && (stat[state] == 'Z' || stat[state] == 'X')) identity.start_time = 0;
    return identity;
}

int EndChildProcess(const ChildIdentity& child) {
    if (child.id == 0 || child.id > static_cast<uint32_t>(INT_MAX) || child.start_time == 0) return ESRCH;
    const pid_t pid = static_cast<pid_t>(child.id);
    if (IdentifyProcess(child.id).start_time != child.start_time) return ESRCH;
    kill(-pid, SIGKILL);   // the group it leads: the programs it started in turn
    return kill(pid, SIGKILL) == 0 ? 0 : errno;
}

int StartDetached(const std::vector<nxstring>& command, ChildIdentity* started) {
    const NativeArgv native(command);
    if (native.empty()) return ENOENT;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;

    // No signal handler of the host may run in the forked copies, and _Fork
    // runs none of its fork handlers: the copies make only async-signal-safe
    // calls up to the exec.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t intermediate = _Fork();
    if (intermediate == 0) {
        close(report[0]);
        const pid_t grandchild = _Fork();
        if (grandchild == 0) ExecDetached(native, report[1]);
        if (grandchild < 0) Report(report[1], DetachedReport::kFailed, errno);
        _exit(0);  // the grandchild is orphaned and adopted by init
    }
    const int fork_error = intermediate < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);
    if (fork_error != 0) {
        close(report[0]);
        return fork_error;
    }
    ReapBlocking(intermediate);

    // End of file means the program is running (exec closed the descriptor); before it come
    // the program's id and, when the fork or exec failed, its errno.
    int child_error = 0;
    uint32_t child_id = 0;
    for (;;) {
        DetachedReport message{};
        const ssize_t length = read(report[0], &message, sizeof message);
        if (length < 0 && errno == EINTR) continue;
        if (length != static_cast<ssize_t>(sizeof message)) break;
        if (message.kind == DetachedReport::kStarted) child_id = static_cast<uint32_t>(message.value);
        else child_error = message.value;
    }
    close(report[0]);
    if (child_error == 0 && started != nullptr) *started = IdentifyProcess(child_id);
    return child_error;
}

struct KeptChild::State {
    pid_t pid = 0;
    int pidfd = -1;
};

KeptChild::KeptChild() : state_(std::make_unique<State>()) {}

KeptChild::~KeptChild() { End(); }

int KeptChild::Start(const std::vector<nxstring>& command) {
    End();
    pid_t pid = 0;
    const int error = SpawnHiddenGroup(command, pid);
    if (error != 0) return error;
    state_->pid = pid;
    state_->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

bool KeptChild::Running() {
    if (state_->pid == 0) return false;
    int status = 0;
    const pid_t reaped = waitpid(state_->pid, &status, WNOHANG);
    if (reaped == 0) return true;
    // Reaped now, or behind our back (SIGCHLD ignored): it is gone either way.
    if (state_->pidfd >= 0) close(state_->pidfd);
    *state_ = State{};
    return false;
}

void KeptChild::End() {
    if (!Running()) return;
    EndChildGroup(state_->pid, state_->pidfd);
    ReapBlocking(state_->pid);
    if (state_->pidfd >= 0) close(state_->pidfd);
    *state_ = State{};
}

uint32_t KeptChild::id() const { return static_cast<uint32_t>(state_->pid); }

int ListProcesses(std::vector<ProcessInfo>& processes, const std::vector<nxstring>& image_names) {
    processes.clear();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return errno;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = strtoul(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        const std::string folder = std::string("/proc/") + entry->d_name + "/";
        ProcessInfo info;
        info.id = static_cast<uint32_t>(pid);
        // The name first: a process of another name costs no further reads.
        const std::string executable = ExecutableOf(folder);
        info.image_name = EnginePath(ImageNameOf(folder, executable).c_str());
        if (!ImageNameWanted(info.image_name, image_names)) continue;
        info.executable = EnginePath(executable.c_str());
        if (!ParentIdOf(folder, info.parent_id)) continue;  // ended meanwhile
        // /proc/<pid> belongs to the process's effective user.
        struct stat owner;
        info.same_user = stat(folder.c_str(), &owner) == 0 && owner.st_uid == geteuid();
        processes.push_back(std::move(info));
    }
    closedir(proc);
    return 0;
}

int TerminateProcessById(uint32_t id) {
    if (id == 0 || id > static_cast<uint32_t>(INT_MAX)) return ESRCH;
    return kill(static_cast<pid_t>(id), SIGKILL) == 0 ? 0 : errno;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

ParentWatch::ParentWatch() : state_(static_cast<uintptr_t>(getppid())) {}

ParentWatch::~ParentWatch() = default;

bool ParentWatch::ParentAlive() const { return static_cast<uintptr_t>(getppid()) == state_; }

}  // namespace platform

}  // namespace norvex
