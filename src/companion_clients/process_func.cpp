// The process operations shared by every conversion route, and the companion lookup rule.
#include "companion_clients/process_func.h"

#include <algorithm>

#include "log/log.h"
#include "platform/platform.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("ProcessFunc");

CommandLine::CommandLine(const nxstring& program) : elements_{program}, quoted_{true} {}

CommandLine& CommandLine::AddSwitch(const nxstring& text) {
    elements_.push_back(text);
    quoted_.push_back(false);
    return *this;
}

CommandLine& CommandLine::AddPath(const nxstring& path) {
    elements_.push_back(path);
    quoted_.push_back(true);
    return *this;
}

nxstring CommandLine::Text() const {
    nxstring text;
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (i > 0) text += NX(' ');
        if (quoted_[i]) {
            text += NX('"');
            text += elements_[i];
            text += NX('"');
        } else {
            text += elements_[i];
        }
    }
    return text;
}

int StartNewProcessExW(const CommandLine& command, platform::ChildWatcher* children) {
    platform::ChildIdentity started;
    const int error = platform::StartDetached(command.elements(), &started);
    if (error != 0) {
        NX_LOG(LOG_E, "StartNewProcessExW", NX("CreateProcess Failed, Error %d.\n"), error);
        return 0;
    }
    if (children != nullptr) children->ChildStarted(started);
    return 1;
}

int CreateDebugProcessW(const CommandLine& command, uint32_t timeout_ms, uint32_t* exception_code,
                        uint32_t* exit_code, platform::ChildWatcher* children) {
    platform::ChildOutcome outcome;
    const int error = platform::RunSupervised(command.elements(), timeout_ms, outcome, children);
    if (error != 0) {
        NX_LOG(LOG_E, "CreateDebugProcessW", NX("CreateProcessW Failed, Error %d.\n"), error);
        return 0;
    }
    switch (outcome.end) {
        case platform::ChildEnd::Crashed:
            NX_LOG(LOG_W, "CreateDebugProcessW", NX("ExceptionCode 0x%08X.\n"), outcome.exception_code);
            if (exception_code != nullptr) *exception_code = outcome.exception_code;
            return 0;
        case platform::ChildEnd::TimedOut:
            NX_LOG(LOG_W, "CreateDebugProcessW", NX("Timeout!\n"));
            return 1;
        case platform::ChildEnd::Exited:
            if (exit_code != nullptr) *exit_code = outcome.exit_code;
            break;
    }
    return 1;
}

namespace {

// Ends each listed process of one of those image names (never this process)
// for which `wanted` agrees, from one process list; processes that cannot be
// ended are skipped silently.
template <typename Predicate>
void TerminateMatching(const std::vector<nxstring>& image_names, Predicate wanted) {
    std::vector<platform::ProcessInfo> processes;
    if (platform::ListProcesses(processes, image_names) != 0) return;
    const uint32_t self = platform::CurrentProcessId();
    for (const platform::ProcessInfo& process : processes) {
        if (process.id == self) continue;
        const bool named = std::any_of(image_names.begin(), image_names.end(),
                                       [&](const nxstring& name) { return EqualsNoCase(process.image_name, name); });
        if (named && wanted(process)) (void)platform::TerminateProcessById(process.id);
    }
}

// True when a fresh process list shows the parent of `process` under the name "svchost.exe".
bool ParentIsServiceHost(const platform::ProcessInfo& process) {
    std::vector<platform::ProcessInfo> processes;
    if (platform::ListProcesses(processes, {nxstring(NX("svchost.exe"))}) != 0) return false;
    for (const platform::ProcessInfo& candidate : processes) {
        if (candidate.id == process.parent_id) {
            return EqualsNoCase(candidate.image_name, nxstring(NX("svchost.exe")));
        }
    }
    return false;  // the parent has ended
}

// True when `path` lies in `folder` or below it (letter case ignored, as image names are).
bool LiesIn(const nxstring& path, const nxstring& folder) {
    if (folder.empty()) return false;
    nxstring prefix = folder;
    if (prefix.back() != kPathSeparator) prefix += kPathSeparator;
    return path.size() > prefix.size() && StartsWithNoCase(path, prefix);
}

}  // namespace

int TerminateProcessByNameW(const nxstring& image_name, const std::vector<nxstring>& folders) {
    TerminateProcessesByName({image_name}, folders);
    return 1;
}

void TerminateProcessesByName(const std::vector<nxstring>& image_names, const std::vector<nxstring>& folders) {
    TerminateMatching(image_names, [&folders](const platform::ProcessInfo& process) {
        if (!process.same_user) return false;
        for (const nxstring& folder : folders) {
            if (LiesIn(process.executable, folder)) return true;
        }
        return false;
    });
}

void TerminateSvchostChildByNameW(const nxstring& image_name) { TerminateSvchostChildrenByName({image_name}); }

void TerminateSvchostChildrenByName(const std::vector<nxstring>& image_names) {
    TerminateMatching(image_names, ParentIsServiceHost);
}

nxstring FindTrustedCompanion(const std::vector<nxstring>& folders, const nxstring& file_name) {
    for (const nxstring& folder : folders) {
        if (folder.empty()) continue;
        const nxstring candidate = WithSeparator(folder) + file_name;
        const platform::FileStatus status = platform::GetFileStatus(candidate);
        if (!status.exists || status.is_directory) continue;
        nxstring resolved;
        const int error = platform::CheckTrustedProgram(candidate, resolved);
        if (error == 0) return resolved;
        NX_LOG(LOG_E, "FindCompanionProgram",
               NX("%ws refused: not owned by this user or the administrator, or writable by others (Error %d).\n"),
               candidate.c_str(), error);
    }
    return nxstring();
}

nxstring FindCompanionProgram(const nxstring& companion_folder, const nxstring& host_folder,
                              const nxstring& file_name) {
    const nxstring found = FindTrustedCompanion({companion_folder, host_folder}, file_name);
    return found.empty() ? host_folder + file_name : found;
}

}  // namespace norvex
