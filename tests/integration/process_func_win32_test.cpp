// Tests of the process runner on Windows with real child processes: outcomes, debugger events, arguments, kill by name.
#include "companion_clients/process_func.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;

namespace fs = std::filesystem;

namespace {

// Each test drives the process runner against a real helper executable and judges it by return
// values, captured log text, files the child writes and the system's process list. A supervised
// run returns once the child is gone. A detached child keeps running and reports its process id
// through an info file, which the test waits for. Detached children run from renamed copies, so
// the teardown count of supervised children does not see them and the test that starts one has to
// see it ended.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// The child program is built beside the test programs.
nxstring ChildProgram() {
    // The prefix keeps its backslash: for C:\t\a.exe rfind gives 4 and the first 5 characters
    // stay. Without a backslash, npos + 1 wraps to 0 and the bare file name is left.
    const nxstring self = platform::ExecutablePath();
    return self.substr(0, self.rfind(L'\\') + 1) + L"nx_win32_child.exe";
}

CommandLine Command(const nxstring& program, const std::vector<nxstring>& arguments) {
    CommandLine command(program);
    for (const nxstring& argument : arguments) command.AddPath(argument);
    return command;
}

std::vector<platform::ProcessInfo> Processes() {
    std::vector<platform::ProcessInfo> processes;
    // A failed listing marks the test as failed but does not stop it, so callers then work on
    // whatever was filled in, possibly nothing.
    EXPECT_EQ(platform::ListProcesses(processes), 0);
    return processes;
}

bool IsRunning(uint32_t id) {
    for (const platform::ProcessInfo& process : Processes()) {
        if (process.id == id) return true;
    }
    return false;
}

// Processes this test started and supervises: there must be none between runs.
size_t SupervisedChildren() {
    size_t count = 0;
    for (const platform::ProcessInfo& process : Processes()) {
        // The parent check leaves out children of the same name that belong to another test
        // program running at the same time.
        if (process.parent_id == platform::CurrentProcessId() &&
            EqualsNoCase(process.image_name, nxstring(L"nx_win32_child.exe"))) {
            ++count;
        }
    }
    return count;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        // The deadline is looked at only after the condition has failed, so the condition is
        // tested at least once. The minute is spent only when something is wrong.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadWhole(const fs::path& path) {
    // Binary mode keeps line-feed and carriage-return bytes as written, which the UTF-16 argument
    // dump needs. A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a file that the child publishes complete (by rename) and reads the process id in it.
uint32_t AwaitId(const fs::path& path) {
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(path); })) << path;
    // The leading "0" turns an empty or missing file into id 0 instead of an exception from stoul;
    // "1234" becomes "01234", still read as decimal 1234.
    return static_cast<uint32_t>(std::stoul("0" + ReadWhole(path)));
}

class ProcessFuncWin32Only : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(SupervisedChildren(), 0u); }

    nxstring Path(const nxstring& name) const { return temp_.text() + L"\\" + name; }

    // A copy of the child under `name`, so kill-by-name hits only this test's processes.
    nxstring CopyChild(const nxstring& name) const {
        const nxstring copy = Path(name);
        // The name may hold a subfolder, as in host\svchost.exe, so the parent has to exist before
        // the copy.
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy_file(fs::path(ChildProgram()), fs::path(copy), fs::copy_options::overwrite_existing);
        return copy;
    }

    // Starts `program` "detached INFO" and returns its process id.
    uint32_t StartDetachedChild(const nxstring& program, const nxstring& info) {
        // The runner's result tells only success, so the id has to come from the file. Each start
        // in a test needs its own info name, or an earlier child's file would satisfy the wait at
        // once.
        EXPECT_EQ(StartNewProcessExW(Command(program, {L"detached", Path(info)})), 1);
        return AwaitId(fs::path(Path(info)));
    }

    static void EndAndAwait(uint32_t id) {
        // Windows ends a process asynchronously, so the id can stay listed for a moment after the
        // call; hence the wait.
        platform::TerminateProcessById(id);
        EXPECT_TRUE(WaitUntil([id] { return !IsRunning(id); }));
    }

    TempFolder temp_;
    LogCapture log_;
};

TEST_F(ProcessFuncWin32Only, SupervisedRunOutcomes) {
    struct Case {
        std::vector<nxstring> arguments;
        uint32_t timeout_ms;
        int result;
        const char* warning;  // the level-W message, or none
        // Expected content of the caller's code variable afterwards; kUntouched means the runner
        // must not write to it.
        uint32_t stored;
    };
    // A time-out returns 1 just as a normal exit does, so only the warning tells them apart. The
    // 600000 ms sleep far exceeds its 300 ms limit, so that run cannot finish by itself.
    const Case cases[] = {
        {{L"exit", L"0"}, 60000, 1, nullptr, kUntouched},
        {{L"exit", L"7"}, kInfiniteTimeout, 1, nullptr, kUntouched},  // the exit code is not looked at
        {{L"av"}, 60000, 0, "ExceptionCode 0xC0000005.\n", 0xC0000005},
        {{L"av"}, kInfiniteTimeout, 0, "ExceptionCode 0xC0000005.\n", 0xC0000005},
        {{L"divzero"}, 60000, 0, "ExceptionCode 0xC0000094.\n", 0xC0000094},
        // Breakpoints are continued; unhandled software exceptions end the child by itself.
        {{L"breakpoint"}, 60000, 1, nullptr, kUntouched},
        {{L"raise", L"E06D7363"}, 60000, 1, nullptr, kUntouched},
        {{L"sleep", L"600000"}, 300, 1, "Timeout!\n", kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.arguments[0]) + " with time-out " + std::to_string(c.timeout_ms));
        // The capture is shared by all cases; without clearing, an earlier warning would break the
        // check for an empty log.
        log_.Clear();
        uint32_t code = kUntouched;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CreateDebugProcessW(Command(ChildProgram(), c.arguments), c.timeout_ms, &code), c.result);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(code, c.stored);
        if (c.warning != nullptr) {
            EXPECT_TRUE(log_.HasMessage("W", "ProcessFunc", "CreateDebugProcessW", c.warning)) << log_.text();
        } else {
            EXPECT_TRUE(log_.strings().empty()) << log_.text();
        }
        if (c.warning != nullptr && std::string(c.warning) == "Timeout!\n") {
            EXPECT_GE(elapsed, std::chrono::milliseconds(c.timeout_ms));  // never ended early
        }
        // Crashed, overdue or finished: the child is gone on return.
        EXPECT_EQ(SupervisedChildren(), 0u);
    }
}

// The exit code of a child that ended by itself is handed back; a crash or a time-out leaves it alone.
TEST_F(ProcessFuncWin32Only, ExitCodeOfAChildThatEndedByItself) {
    const struct {
        std::vector<nxstring> arguments;
        uint32_t timeout_ms;
        uint32_t exit_code;
    } cases[] = {
        {{L"exit", L"0"}, 60000, 0},
        {{L"exit", L"4"}, 60000, 4},
        {{L"exit", L"255"}, kInfiniteTimeout, 255},
        {{L"breakpoint"}, 60000, 0},
        {{L"av"}, 60000, kUntouched},
        {{L"sleep", L"600000"}, 300, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.arguments[0]));
        uint32_t exit_code = kUntouched;
        CreateDebugProcessW(Command(ChildProgram(), c.arguments), c.timeout_ms, nullptr, &exit_code);
        EXPECT_EQ(exit_code, c.exit_code);
    }
}

TEST_F(ProcessFuncWin32Only, ChildHandlesItsOwnSoftwareExceptions) {
    // The debugger hands the exception back, so the child's handler runs and the child goes on.
    const nxstring marker = Path(L"handled.txt");
    // A result of 1 proves little here, since an unhandled software exception gives it too; the
    // marker file shows that the handler ran.
    EXPECT_EQ(CreateDebugProcessW(Command(ChildProgram(), {L"handled", L"E06D7363", marker}), 60000), 1);
    EXPECT_EQ(ReadWhole(fs::path(marker)), "handled");
}

TEST_F(ProcessFuncWin32Only, ProgramThatCannotStartIsReported) {
    const nxstring not_a_program = Path(L"plain.dll");
    // The temporary stream closes at the end of the statement, so the file is complete and
    // unlocked before it is started.
    std::ofstream(fs::path(not_a_program)) << "not a program";
    for (const nxstring& program : {Path(L"missing\\Kavrin.dll"), Path(L"Kavrin.dll"), not_a_program}) {
        SCOPED_TRACE(WideToUtf8(program));
        log_.Clear();
        uint32_t code = kUntouched;
        EXPECT_EQ(CreateDebugProcessW(Command(program, {L"/pdf"}), 60000, &code), 0);
        EXPECT_EQ(code, kUntouched);
        EXPECT_EQ(log_.Count("CreateProcessW Failed, Error "), 1u) << log_.text();
        log_.Clear();
        EXPECT_EQ(StartNewProcessExW(Command(program, {})), 0);
        EXPECT_EQ(log_.Count("CreateProcess Failed, Error "), 1u) << log_.text();
    }
    // A program path that names nothing gives "file not found", as the callers expect.
    log_.Clear();
    // Error 2 is pinned for this case alone; the loop above leaves the number open because its
    // causes differ.
    EXPECT_EQ(CreateDebugProcessW(Command(Path(L"Kavrin.dll"), {}), 60000), 0);
    EXPECT_TRUE(log_.HasMessage("E", "ProcessFunc", "CreateDebugProcessW", "CreateProcessW Failed, Error 2.\n")) << log_.text();
}

TEST_F(ProcessFuncWin32Only, ArgumentsArriveUntouched) {
    // A trailing backslash would escape a closing quote if quoted naively, %PATH% would change if
    // a command shell took part, and the empty name must still arrive as an argument.
    const std::vector<nxstring> names = {
        L"a \"quoted\" name.txt", L"%PATH% and ^& | > <.txt", L"-rf", L"trailing\\",
        L"C:\\with space\\", L" leading and trailing ", L"tab\tand\nnewline", L"机密 文件.txt", L"",
    };
    std::vector<nxstring> arguments = {L"argv", Path(L"argv.out")};
    std::wstring expected;
    for (const nxstring& name : names) {
        arguments.push_back(name);
        // The terminator after each name makes the boundaries part of the comparison, so a split,
        // merged or lost argument shows up.
        expected += name + L'\0';
    }
    ASSERT_EQ(CreateDebugProcessW(Command(ChildProgram(), arguments), 60000), 1);
    const std::string bytes = ReadWhole(fs::path(Path(L"argv.out")));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2), expected);
}

TEST_F(ProcessFuncWin32Only, TerminateByNameEndsEveryMatchIgnoringCase) {
    // The process id keeps the names unique among test programs running in parallel, as
    // termination by name could otherwise hit their children.
    const nxstring stem = L"nxk" + std::to_wstring(platform::CurrentProcessId());
    const nxstring target = CopyChild(stem + L"a.dll");  // a program whose name ends in .dll
    const nxstring other = CopyChild(stem + L"b.dll");
    const uint32_t first = StartDetachedChild(target, L"first.info");
    const uint32_t second = StartDetachedChild(target, L"second.info");
    const uint32_t bystander = StartDetachedChild(other, L"bystander.info");

    EXPECT_EQ(TerminateProcessByNameW(stem + L"A.DLL", {Path(L"elsewhere")}), 1);
    EXPECT_TRUE(IsRunning(first) && IsRunning(second));   // only the given folders are searched
    EXPECT_EQ(TerminateProcessByNameW(stem + L"A.DLL", {temp_.text()}), 1);
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(first) && !IsRunning(second); }));
    // Checked after the wait, when the termination has taken effect; this program lies in the same
    // folder and differs by one letter.
    EXPECT_TRUE(IsRunning(bystander));
    EndAndAwait(bystander);
    EXPECT_EQ(TerminateProcessByNameW(stem + L"none.dll", {temp_.text()}), 1);  // nothing to end is no failure
}

TEST_F(ProcessFuncWin32Only, SvchostVariantEndsOnlyChildrenOfTheServiceHost) {
    const nxstring service_host = CopyChild(L"host\\svchost.exe");
    const nxstring name = L"nxv" + std::to_wstring(platform::CurrentProcessId()) + L".exe";
    const nxstring office = CopyChild(name);

    // The host copy starts the office copy itself and both ids are published. The later desktop
    // process runs the same image, so only its parent sets it apart.
    ASSERT_EQ(StartNewProcessExW(Command(service_host, {L"spawn", Path(L"service.info"), office})), 1);
    const uint32_t host = AwaitId(fs::path(Path(L"service.info")));
    const uint32_t automated = AwaitId(fs::path(Path(L"service.info.child")));
    const uint32_t desktop = StartDetachedChild(office, L"desktop.info");

    TerminateSvchostChildByNameW(name);
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(automated); }));
    EXPECT_TRUE(IsRunning(desktop));
    EXPECT_TRUE(IsRunning(host));
    EndAndAwait(desktop);
    EndAndAwait(host);
}

}  // namespace
