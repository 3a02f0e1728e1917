// The OCR companion's two generations: the supervised one-shot run, the detached start and the process-list test.
#include "companion/ocr_process.h"

#include <vector>

#include "companion/process_func.h"
#include "log/log.h"
#include "platform/platform.h"
#include "text/convert.h"

namespace norvex {

// Runs the OCR program of either generation from a subfolder of the given folder, res or res8.
// Both starters build the path with ProgramPath and give up with 0 when no such file exists. The
// res run is handed a bitmap path and a time limit, while the res8 program is started without
// arguments. IsOcrProcessRunning is independent of both and keeps no handle: it searches the
// system's process list by name.
NX_LOG_UNIT("TransOcrFile");

namespace {

constexpr const nxchar* kOcrProgram = NX("Pylith.dll");
constexpr uint32_t kOcr6TimeoutMs = 20000;

// folder + separator (when missing) + generation folder + separator + "Pylith.dll".
nxstring ProgramPath(const nxstring& folder, const nxchar* generation) {
    // An empty folder gets no separator, so the result stays relative, as res8\Pylith.dll, instead
    // of pointing at the root.
    nxstring path = folder;
    if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
    return path + generation + kPathSeparator + kOcrProgram;
}

}  // namespace

int IsFileExistsW(const nxstring& path) {
    if (path.empty()) return 0;
    const platform::FileStatus status = platform::GetFileStatus(path);
    // A directory of that name counts as no file.
    return status.exists && !status.is_directory ? 1 : 0;
}

int TransHwOcr6TextW(const nxstring& bitmap_path, const nxstring& folder, platform::ChildWatcher* children) {
    if (bitmap_path.empty() || folder.empty()) {
        NX_LOG(LOG_E, "TransHwOcr6TextW", NX("Invalid Parameter!\n"));
        return 0;
    }
    const nxstring program = ProgramPath(folder, NX("res"));
    if (IsFileExistsW(program) == 0) return 0;
    CommandLine command(program);
    command.AddPath(bitmap_path);
    uint32_t exception_code = 0;
    if (CreateDebugProcessW(command, kOcr6TimeoutMs, &exception_code, children) == 0) {
        NX_LOG(LOG_E, "TransHwOcr6TextW", NX("CreateDebugProcess Failed!\n"));
    }
    return 1;
}

int StartupOcr8Process(const nxstring& folder, platform::ChildWatcher* children) {
    const nxstring program = ProgramPath(folder, NX("res8"));
    if (IsFileExistsW(program) == 0) {
        NX_LOG(LOG_E, "StartupOcr8Process", NX("IsFileExistsW Failed, FilePath=%ws.\n"), program.c_str());
        return 0;
    }
    if (StartNewProcessExW(CommandLine(program), children) == 0) {
        NX_LOG(LOG_E, "StartupOcr8Process", NX("StartNewProcessExA Failed!\n"));
    }
    return 1;
}

int IsOcrProcessRunning() {
    std::vector<platform::ProcessInfo> processes;
    // A list that could not be read gives the same answer as no match.
    if (platform::ListProcesses(processes) != 0) return 0;
    for (const platform::ProcessInfo& process : processes) {
        // Case is ignored and no folder is compared, so a match does not tell which generation is
        // running.
        if (EqualsNoCase(process.image_name, nxstring(kOcrProgram))) return 1;
    }
    return 0;
}

}  // namespace norvex
