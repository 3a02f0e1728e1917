// RunProgram over CreateProcessW: the UTF-8 arguments quoted into one command line, stdout and stderr read from files of their own.
#include "support/run_program.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "platform/win32/command_line.h"
#include "text/convert.h"

namespace norvex {

namespace {

// A file the child writes one stream into, inheritable, removed when done.
class CaptureFile {
public:
    explicit CaptureFile(const std::wstring& path) : path_(path) {
        // TRUE makes the handle inheritable; without it the child could not use the handle named
        // in its startup info.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    }
    ~CaptureFile() {
        // The file is opened without delete sharing, so DeleteFileW would fail while this handle
        // is still open.
        Close();
        DeleteFileW(path_.c_str());
    }
    // A copy would close the same handle and delete the same file a second time.
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    HANDLE handle() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    std::string Read() {
        Close();
        std::ifstream in(path_.c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        // After Read() the destructor closes again; the reset makes that second call do nothing.
        handle_ = INVALID_HANDLE_VALUE;
    }

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

RunResult RunProgram(std::vector<std::string> args) {
    RunResult result;
    std::vector<nxstring> command;
    for (const std::string& arg : args) command.push_back(Utf8ToWide(arg));
    nxstring line;
    if (!platform::win32::JoinCommandLine(command, line)) return result;

    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // On success the length leaves out the terminator, so it is at most MAX_PATH; a larger value
    // means the buffer was too small.
    if (length == 0 || length > MAX_PATH) return result;
    const std::wstring stem = std::wstring(folder, length) + L"run-program-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(GetTickCount64());
    CaptureFile out(stem + L".out"), err(stem + L".err");
    if (!out.valid() || !err.valid()) return result;

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.handle();
    startup.hStdError = err.handle();
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
    // application name, the program is taken from the line's first argument.
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return result;
    }
    // Output goes to files, not pipes, so a child that writes a lot does not block while this
    // thread waits before reading.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    // Exit codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
    if (GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.out = out.Read();
    result.err = err.Read();
    return result;
}

}  // namespace norvex
