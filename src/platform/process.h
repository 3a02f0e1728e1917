// Child processes: supervised runs with a time limit, detached starts, the process list and ending a process.
//
// A command is a vector: element 0 is the program path, the rest are its
// arguments. Each element reaches the child as exactly one argument; nothing
// passes through a shell or a command interpreter. (Win32 joins the vector
// with the standard quoting rules that CommandLineToArgvW undoes; POSIX hands
// it to posix_spawn / execve as argv.) The program path is used as given: no
// search of PATH. Errors are the system's own codes (errno / GetLastError()).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// A time-out of this value means no limit.
inline constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

// The exceptions that make a supervised child count as crashed. Any other
// exception (breakpoints, illegal instructions, software exceptions, ...) is
// the child's own business.
inline constexpr uint32_t kFatalExceptionCodes[] = {
    0x80000002u,  // EXCEPTION_DATATYPE_MISALIGNMENT (POSIX: SIGBUS)
    0xC0000005u,  // EXCEPTION_ACCESS_VIOLATION      (POSIX: SIGSEGV)
    0xC0000026u,  // EXCEPTION_INVALID_DISPOSITION
    0xC000008Cu,  // EXCEPTION_ARRAY_BOUNDS_EXCEEDED
    0xC0000092u,  // EXCEPTION_FLT_STACK_CHECK
    0xC0000094u,  // EXCEPTION_INT_DIVIDE_BY_ZERO    (POSIX: SIGFPE)
    0xC0000095u,  // EXCEPTION_INT_OVERFLOW
    0xC0000096u,  // EXCEPTION_PRIV_INSTRUCTION
    0xC00000FDu,  // EXCEPTION_STACK_OVERFLOW
};

inline bool IsFatalExceptionCode(uint32_t code) {
    for (uint32_t fatal : kFatalExceptionCodes) {
        if (fatal == code) return true;
    }
    return false;
}

// How a supervised run ended.
enum class ChildEnd {
    Exited,    // ended by itself: any exit code, or killed by anyone else, or by a non-fatal signal
    Crashed,   // raised a fatal exception and was ended; exception_code tells which
    TimedOut,  // still running after the time-out; it was ended
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::Exited;
    uint32_t exception_code = 0;  // one of kFatalExceptionCodes when end == Crashed
    uint32_t exit_code = 0;       // the child's exit code when end == Exited (0 after a non-fatal signal)
};

// One started process: its id and the moment it started, which together name it even
// once the id could have been given to another process.
struct ChildIdentity {
    uint32_t id = 0;
    uint64_t start_time = 0;   // the system's own measure (POSIX: clock ticks since boot)
};

// Told of each child a supervised run (or an automation server start) makes, while the child
// can still be signalled: ChildStarted right after the start, ChildEnded before the child is
// reaped (POSIX) or its handle closed (Win32), so that its id cannot name another process in
// between. Calls come from the thread that runs the child.
class ChildWatcher {
public:
    virtual void ChildStarted(const ChildIdentity& child) = 0;
    virtual void ChildEnded(const ChildIdentity& child) = 0;

protected:
    ~ChildWatcher() = default;
};

// The identity of the running process `id`; start_time 0 when it does not run (or has ended).
ChildIdentity IdentifyProcess(uint32_t id);

// Ends the process `child` names, and on POSIX every process of the group it leads, when the
// process of that id is still the one that started then (never a later owner of the id).
// 0, or the error code (ESRCH / ERROR_INVALID_PARAMETER when it runs no more).
int EndChildProcess(const ChildIdentity& child);

// Starts `command` hidden (no window; POSIX: stdin, stdout and stderr on
// /dev/null), with no inherited handles or descriptors, the caller's
// environment and current folder, and blocks until the child ends by itself,
// crashes with a fatal exception (Win32: on the first report of it, as its
// debugger; POSIX: killed by SIGSEGV, SIGBUS or SIGFPE, mapped to 0xC0000005,
// 0x80000002, 0xC0000094) or has run longer than `timeout_ms` (kNoTimeLimit:
// no limit). A crashed or overdue child is ended. On every return the child
// has ended and is fully reaped: no handle, no zombie is left. POSIX runs the
// child in a process group of its own and ends that whole group on the
// time-out, through a process descriptor (pidfd) for the child itself, so that
// no grandchild outlives it and no reused process id is ever hit.
// Returns 0 with `outcome` filled, or the error code when the program could
// not be started (a missing program gives ENOENT / ERROR_FILE_NOT_FOUND, 2).
// Must be called from the thread that then waits (Win32 debug events go to it).
// `watcher`, when given, is told of the child (ChildWatcher).
int RunSupervised(const std::vector<nxstring>& command, uint32_t timeout_ms, ChildOutcome& outcome,
                  ChildWatcher* watcher = nullptr);

// Starts `command` detached and returns at once: hidden, in its own session
// (POSIX: setsid, stdin/stdout/stderr on /dev/null), no inherited handles or
// descriptors, the caller's environment and current folder. Nothing in this
// process tracks or reaps it, and it never becomes a zombie of this process.
// Returns 0 once the program is running, else the error code why it could not
// be started (a missing program gives ENOENT / ERROR_FILE_NOT_FOUND).
// `started`, when given, receives the program's identity once it runs.
int StartDetached(const std::vector<nxstring>& command, ChildIdentity* started = nullptr);

// A long-lived child that its starter keeps: started hidden like RunSupervised (POSIX: in a
// process group of its own, stdin, stdout and stderr on /dev/null), asked whether it still runs,
// and ended through its own handle (POSIX: its process descriptor), never by a name or a process
// id that may have been reused. Not copyable; the destructor ends the child.
class KeptChild {
public:
    KeptChild();
    ~KeptChild();  // End()
    KeptChild(const KeptChild&) = delete;
    KeptChild& operator=(const KeptChild&) = delete;

    // Starts `command`, ending a child this object still holds first. 0 once it runs, else the
    // error code why it could not be started.
    int Start(const std::vector<nxstring>& command);
    // True while the child runs; an ended child is reaped here.
    bool Running();
    // Ends the child (and, on POSIX, its process group) at once and reaps it; nothing when none runs.
    void End();
    // The child's process id; 0 when none was started.
    uint32_t id() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct ProcessInfo {
    uint32_t id = 0;
    uint32_t parent_id = 0;
    // The executable's file name without folder (Win32: the snapshot's image
    // name; POSIX: base name of /proc/<pid>/exe, or its comm when the link
    // cannot be read).
    nxstring image_name;
    // The full path of the executable; empty when it cannot be read (POSIX:
    // kernel threads, other users' processes without the right to read it).
    nxstring executable;
    // POSIX: the process runs as the caller's effective user. Win32: always
    // true (the process's own security decides whether it may be ended).
    bool same_user = false;
};

// Fills `processes` with every process the system lists now, or, when `image_names` is not
// empty, with those of one of these image names (ASCII letter case ignored), whose other facts
// are then the only ones read. 0 or error code.
int ListProcesses(std::vector<ProcessInfo>& processes, const std::vector<nxstring>& image_names = {});

// Watches the process that started this one: ParentAlive() turns false once it has ended (POSIX:
// this process was handed to another parent; Win32: the parent's handle is signalled). Where the
// parent cannot be watched it stays true.
class ParentWatch {
public:
    ParentWatch();
    ~ParentWatch();
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;
    bool ParentAlive() const;

private:
    uintptr_t state_ = 0;   // POSIX: the parent's id; Win32: a handle to it, 0 when there is none
};

// True when `image_names` is empty or holds `name`, ASCII letter case ignored.
inline bool ImageNameWanted(const nxstring& name, const std::vector<nxstring>& image_names) {
    if (image_names.empty()) return true;
    const auto fold = [](nxchar c) { return c >= NX('A') && c <= NX('Z') ? static_cast<nxchar>(c + 32) : c; };
    for (const nxstring& wanted : image_names) {
        if (wanted.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) same = fold(name[i]) == fold(wanted[i]);
        if (same) return true;
    }
    return false;
}

// Ends the process at once (Win32: TerminateProcess with exit code 0; POSIX:
// SIGKILL). 0, or the error code when it cannot be opened or ended.
int TerminateProcessById(uint32_t id);

uint32_t CurrentProcessId();

}  // namespace platform

}  // namespace norvex
