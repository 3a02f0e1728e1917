// Running and ending the suite's companion programs, and finding them on disk.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/process.h"
#include "base/nxstring.h"

namespace norvex {

// The time-out value that means no limit.
inline constexpr uint32_t kInfiniteTimeout = platform::kNoTimeLimit;

// A program and its arguments. Each element reaches the program as exactly one
// argument, untouched: nothing passes through a shell, so quotes, spaces, '$'
// or a leading '-' in a file name mean nothing special.
class CommandLine {
public:
    explicit CommandLine(const nxstring& program);

    // A switch such as "/pdf": written bare in the text form.
    CommandLine& AddSwitch(const nxstring& text);
    // A path argument: written in double quotes in the text form.
    CommandLine& AddPath(const nxstring& path);

    // Program first, then the arguments, as handed to process creation.
    const std::vector<nxstring>& elements() const { return elements_; }
    // The conventional one-line form for log messages: the program in double
    // quotes, then each argument after one space, paths in double quotes,
    // switches bare; nothing inside is escaped.
    nxstring Text() const;

private:
    std::vector<nxstring> elements_;
    std::vector<bool> quoted_;
};

// Starts the program detached and hidden and returns at once: 1 when it
// runs, 0 after "CreateProcess Failed, Error %d.\n" when it cannot start.
// `children`, when given, is told of the program once it runs (never of its end: nothing waits for it).
int StartNewProcessExW(const CommandLine& command, platform::ChildWatcher* children = nullptr);

// Runs the program hidden and waits until it ends, crashes or runs out of
// time (`timeout_ms`, kInfiniteTimeout for none); the child never outlives the
// call. 1 when it ended by itself or was ended for its time ("Timeout!\n");
// 0 when it could not start ("CreateProcessW Failed, Error %d.\n") or raised a
// fatal exception ("ExceptionCode 0x%08X.\n"), whose code is then stored
// through `exception_code` when given. Otherwise `*exception_code` is untouched.
// When the program ended by itself its exit code is stored through `exit_code` when given;
// otherwise `*exit_code` is untouched. `children`, when given, is told of the child while it runs
// (platform::ChildWatcher).
int CreateDebugProcessW(const CommandLine& command, uint32_t timeout_ms, uint32_t* exception_code = nullptr,
                        uint32_t* exit_code = nullptr, platform::ChildWatcher* children = nullptr);

// Ends every process whose image name equals `image_name` without regard to
// case, that runs as the caller's user and whose executable lies in one of
// `folders` (empty ones are ignored), except the calling process itself: a
// program of that name elsewhere, or of another user, is never touched. Always 1.
int TerminateProcessByNameW(const nxstring& image_name, const std::vector<nxstring>& folders);
// The same for several image names, from one process list.
void TerminateProcessesByName(const std::vector<nxstring>& image_names, const std::vector<nxstring>& folders);

// Ends every process of that image name (case ignored) whose parent's image
// name is "svchost.exe" (Office instances started through automation).
void TerminateSvchostChildByNameW(const nxstring& image_name);
// The same for several image names, from one process list.
void TerminateSvchostChildrenByName(const std::vector<nxstring>& image_names);

// The companion `file_name` (it may hold a sub-folder, "res/Pylith.dll") in the first of
// `folders` (empty ones skipped) where it is a program another user cannot have planted or
// swapped (platform::CheckTrustedProgram); its path with links resolved, or empty when no
// folder holds one. A file that is there but fails the test is refused with one E line.
nxstring FindTrustedCompanion(const std::vector<nxstring>& folders, const nxstring& file_name);

// The companion lookup rule: the companion folder, then the host folder, each only for a
// trusted program (FindTrustedCompanion); when neither holds one, `host_folder` +
// `file_name`, unchecked, whose start then fails and is reported by the caller.
nxstring FindCompanionProgram(const nxstring& companion_folder, const nxstring& host_folder,
                              const nxstring& file_name);

}  // namespace norvex
