// Win32 child processes: CreateProcessW under a debug-event loop, detached starts, Toolhelp process list, TerminateProcess.
#include <windows.h>
#include <tlhelp32.h>

#include "platform/process.h"
#include "platform/win32/command_line.h"

namespace norvex {

namespace platform {
namespace {

// Exceptions a debugger answers itself; the child's code never expects to see them.
bool IsDebuggerException(DWORD code) {
    return code == EXCEPTION_BREAKPOINT || code == EXCEPTION_SINGLE_STEP ||
           code == 0x4000001Fu;  // STATUS_WX86_BREAKPOINT
}

// Hidden window; nothing else of the start-up information is used.
STARTUPINFOW HiddenStartup() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return startup;
}

// Starts the command with the given creation flags. 0 or the error code.
DWORD CreateHidden(const std::vector<nxstring>& command, DWORD flags, PROCESS_INFORMATION& process) {
    if (command.empty() || command[0].empty()) return ERROR_FILE_NOT_FOUND;
    nxstring line;
    if (!win32::JoinCommandLine(command, line)) return ERROR_INVALID_NAME;
    STARTUPINFOW startup = HiddenStartup();
    // The program path is also given on its own, so that it is used exactly as
    // written and never searched for.
    if (!CreateProcessW(command[0].c_str(), &line[0], nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &startup, &process)) {
        return GetLastError();
    }
    return 0;
}

// Handles that the system gives the debugger along with some events.
void CloseEventHandles(const DEBUG_EVENT& event) {
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile) {
        CloseHandle(event.u.CreateProcessInfo.hFile);
    } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) {
        CloseHandle(event.u.LoadDll.hFile);
    }
}

uint64_t CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The watcher of a supervised run and the child it was told of.
struct WatchedChild {
    ChildWatcher* watcher = nullptr;
    ChildIdentity identity;
};

// Every way out of a supervised run: the child is ended, detached and reaped, the watcher
// told while the child's handle still holds its id, and both of its handles are closed.
void EndChild(const PROCESS_INFORMATION& process, const WatchedChild& watched) {
    DebugActiveProcessStop(process.dwProcessId);
    TerminateProcess(process.hProcess, 0);  // no effect on a child that already exited
    WaitForSingleObject(process.hProcess, INFINITE);
    if (watched.watcher != nullptr) watched.watcher->ChildEnded(watched.identity);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

ChildIdentity IdentifyProcess(uint32_t id) {
    ChildIdentity identity{id, 0};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return identity;
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) identity.start_time = CreationTime(process);
    CloseHandle(process);
    return identity;
}

int EndChildProcess(const ChildIdentity& child) {
    if (child.start_time == 0) return ERROR_INVALID_PARAMETER;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child.id);
    if (process == nullptr) return static_cast<int>(GetLastError());
    DWORD error = ERROR_INVALID_PARAMETER;
    if (CreationTime(process) == child.start_time) error = TerminateProcess(process, 0) ? 0 : GetLastError();
    CloseHandle(process);
    return static_cast<int>(error);
}

int RunSupervised(const std::vector<nxstring>& command, uint32_t timeout_ms, ChildOutcome& outcome,
                  ChildWatcher* watcher) {
    PROCESS_INFORMATION process{};
    const DWORD error = CreateHidden(command, DEBUG_ONLY_THIS_PROCESS, process);
    if (error != 0) return static_cast<int>(error);
    const WatchedChild watched{watcher, ChildIdentity{process.dwProcessId, CreationTime(process.hProcess)}};
    if (watcher != nullptr) watcher->ChildStarted(watched.identity);

    const DWORD start = GetTickCount();
    for (;;) {
        DWORD wait = INFINITE;
        if (timeout_ms != kNoTimeLimit) {
            const DWORD elapsed = GetTickCount() - start;
            wait = elapsed > timeout_ms ? 0 : timeout_ms - elapsed + 1;
        }
        DEBUG_EVENT event{};
        const bool arrived = WaitForDebugEvent(&event, wait) != FALSE;
        // Only this child is debugged on this thread; anything else is not ours to judge.
        const bool ours = arrived && event.dwProcessId == process.dwProcessId;
        if (ours && event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
            const DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
            if (IsFatalExceptionCode(code)) {  // ended on the first report of it
                outcome = ChildOutcome{ChildEnd::Crashed, code};
                EndChild(process, watched);
                return 0;
            }
        }
        if (ours && event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            outcome = ChildOutcome{ChildEnd::Exited, 0, event.u.ExitProcess.dwExitCode};
            EndChild(process, watched);  // the exit event is not continued
            return 0;
        }
        if (timeout_ms != kNoTimeLimit && GetTickCount() - start > timeout_ms) {
            if (arrived) CloseEventHandles(event);
            outcome = ChildOutcome{ChildEnd::TimedOut, 0};
            EndChild(process, watched);
            return 0;
        }
        if (!arrived) continue;
        CloseEventHandles(event);
        // The child's own exceptions go back to its handlers (first chance) or
        // end it (second chance) exactly as without a debugger.
        const bool child_exception = event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                                     !IsDebuggerException(event.u.Exception.ExceptionRecord.ExceptionCode);
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId,
                           child_exception ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
    }
}

int StartDetached(const std::vector<nxstring>& command, ChildIdentity* started) {
    PROCESS_INFORMATION process{};
    const DWORD error = CreateHidden(command, 0, process);
    if (error != 0) return static_cast<int>(error);
    if (started != nullptr) *started = ChildIdentity{process.dwProcessId, CreationTime(process.hProcess)};
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

namespace {

// The full path of a process's executable; empty when the process cannot be queried.
nxstring ExecutableOf(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return nxstring();
    std::vector<wchar_t> path(32768);
    DWORD length = static_cast<DWORD>(path.size());
    const bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &length) != 0;
    CloseHandle(process);
    return ok ? nxstring(path.data(), length) : nxstring();
}

}  // namespace

struct KeptChild::State {
    HANDLE process = nullptr;
    DWORD id = 0;
};

KeptChild::KeptChild() : state_(std::make_unique<State>()) {}

KeptChild::~KeptChild() { End(); }

int KeptChild::Start(const std::vector<nxstring>& command) {
    End();
    PROCESS_INFORMATION process{};
    const DWORD error = CreateHidden(command, 0, process);
    if (error != 0) return static_cast<int>(error);
    CloseHandle(process.hThread);
    state_->process = process.hProcess;
    state_->id = process.dwProcessId;
    return 0;
}

bool KeptChild::Running() {
    if (state_->process == nullptr) return false;
    if (WaitForSingleObject(state_->process, 0) == WAIT_TIMEOUT) return true;
    CloseHandle(state_->process);
    *state_ = State{};
    return false;
}

void KeptChild::End() {
    if (!Running()) return;
    TerminateProcess(state_->process, 0);
    WaitForSingleObject(state_->process, INFINITE);
    CloseHandle(state_->process);
    *state_ = State{};
}

uint32_t KeptChild::id() const { return state_->id; }

int ListProcesses(std::vector<ProcessInfo>& processes, const std::vector<nxstring>& image_names) {
    processes.clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        ProcessInfo info;
        info.id = entry.th32ProcessID;
        info.parent_id = entry.th32ParentProcessID;
        info.image_name = entry.szExeFile;
        if (!ImageNameWanted(info.image_name, image_names)) continue;
        info.executable = ExecutableOf(entry.th32ProcessID);
        info.same_user = true;
        processes.push_back(std::move(info));
    }
    CloseHandle(snapshot);
    return 0;
}

int TerminateProcessById(uint32_t id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (process == nullptr) return static_cast<int>(GetLastError());
    const DWORD error = TerminateProcess(process, 0) ? 0 : GetLastError();
    CloseHandle(process);
    return static_cast<int>(error);
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

ParentWatch::ParentWatch() {
    std::vector<ProcessInfo> processes;
    if (ListProcesses(processes) != 0) return;
    const DWORD self = GetCurrentProcessId();
    for (const ProcessInfo& process : processes) {
        if (process.id != self) continue;
        HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, process.parent_id);
        if (parent != nullptr) state_ = reinterpret_cast<uintptr_t>(parent);
        break;
    }
}

ParentWatch::~ParentWatch() {
    if (state_ != 0) CloseHandle(reinterpret_cast<HANDLE>(state_));
}

bool ParentWatch::ParentAlive() const {
    return state_ == 0 || WaitForSingleObject(reinterpret_cast<HANDLE>(state_), 0) == WAIT_TIMEOUT;
}

}  // namespace platform

}  // namespace norvex
