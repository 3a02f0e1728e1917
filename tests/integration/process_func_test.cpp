// Companion process runner: supervised runs, detached starts, kill by name and the lookup rule, with real child processes.
#include "companion_clients/process_func.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/child_processes.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;

namespace fs = std::filesystem;
using namespace test_processes;

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;
const std::string kChild = NX_TEST_CHILD;

nxstring Wide(const std::string& text) { return Utf8ToWide(text); }

CommandLine Command(const std::string& program, const std::vector<std::string>& arguments) {
    CommandLine command(Wide(program));
    for (const std::string& argument : arguments) command.AddPath(Wide(argument));
    return command;
}

// The pid, parent and session a "detached" child reported, and its three standard streams.
struct DetachedInfo {
    pid_t pid = 0, parent = 0, session = 0;
    std::string streams[3];
};

DetachedInfo ReadDetachedInfo(const std::string& path) {
    std::istringstream in(AwaitFile(path));
    DetachedInfo info;
    in >> info.pid >> info.parent >> info.session;
    in.ignore();
    for (std::string& stream : info.streams) std::getline(in, stream);
    return info;
}

class ProcessFuncTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Whatever a test started, nothing of it is left as a child or zombie of this process.
        EXPECT_TRUE(ChildrenOf(getpid()).empty());
    }

    std::string Path(const std::string& name) const { return (temp_.path() / name).string(); }

    // A copy of `program` under `name`, so kill-by-name hits only this test's processes.
    std::string CopyProgram(const std::string& program, const std::string& name) const {
        const std::string copy = Path(name);
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy;
    }

    // Starts a detached "detached" child of `program` and returns what it reports about itself.
    DetachedInfo StartDetachedChild(const std::string& program, const std::string& info_name) {
        EXPECT_EQ(StartNewProcessExW(Command(program, {"detached", Path(info_name)})), 1);
        return ReadDetachedInfo(Path(info_name));
    }

    static void EndAndAwait(pid_t pid) {
        platform::TerminateProcessById(static_cast<uint32_t>(pid));
        EXPECT_TRUE(WaitUntil([pid] { return !IsRunning(pid); }));
    }

    TempFolder temp_;
    LogCapture log_;
};

TEST_F(ProcessFuncTest, SupervisedRunOutcomes) {
    struct Case {
        std::vector<std::string> arguments;
        uint32_t timeout_ms;
        int result;
        const char* warning;  // the level-W message, or none
        uint32_t stored;
        uint32_t exit_code;   // stored through the exit-code pointer when the child ended by itself
    };
    const Case cases[] = {
        {{"exit", "0"}, 60000, 1, nullptr, kUntouched, 0},
        {{"exit", "7"}, 60000, 1, nullptr, kUntouched, 7},  // the exit code does not change the result
        {{"exit", "3"}, kInfiniteTimeout, 1, nullptr, kUntouched, 3},
        {{"segv"}, 60000, 0, "ExceptionCode 0xC0000005.\n", 0xC0000005, kUntouched},
        {{"segv"}, kInfiniteTimeout, 0, "ExceptionCode 0xC0000005.\n", 0xC0000005, kUntouched},
        {{"bus"}, 60000, 0, "ExceptionCode 0x80000002.\n", 0x80000002, kUntouched},
        {{"fpe"}, 60000, 0, "ExceptionCode 0xC0000094.\n", 0xC0000094, kUntouched},
        // Illegal instructions and aborts are no fatal exceptions: the child ended by itself.
        {{"ill"}, 60000, 1, nullptr, kUntouched, 0},
        {{"abort"}, 60000, 1, nullptr, kUntouched, 0},
        {{"sleep", "600000"}, 200, 1, "Timeout!\n", kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " with time-out " + std::to_string(c.timeout_ms));
        log_.Clear();
        uint32_t code = kUntouched;
        uint32_t exit_code = kUntouched;
        EXPECT_EQ(CreateDebugProcessW(Command(kChild, c.arguments), c.timeout_ms, &code, &exit_code), c.result);
        EXPECT_EQ(code, c.stored);
        EXPECT_EQ(exit_code, c.exit_code);
        if (c.warning != nullptr) {
            EXPECT_TRUE(log_.HasMessage("W", "ProcessFunc", "CreateDebugProcessW", c.warning)) << log_.text();
        } else {
            EXPECT_TRUE(log_.strings().empty()) << log_.text();
        }
        // Crashed, overdue or finished: the child is gone and reaped on return.
        EXPECT_TRUE(ChildrenOf(getpid()).empty());
    }
    // Without an exception pointer a crash is reported the same way.
    EXPECT_EQ(CreateDebugProcessW(Command(kChild, {"segv"}), 60000), 0);
}

// A child ended for its time takes the processes it started along: none outlives the run.
TEST_F(ProcessFuncTest, TimeOutEndsTheChildsWholeProcessGroup) {
    ASSERT_EQ(CreateDebugProcessW(Command(kChild, {"spawn", Path("tree.info"), kChild}), 3000), 1);
    EXPECT_TRUE(log_.HasMessage("W", "ProcessFunc", "CreateDebugProcessW", "Timeout!\n")) << log_.text();
    ASSERT_TRUE(FileExists(Path("tree.info")));
    std::istringstream tree(ReadWhole(Path("tree.info")));
    pid_t child = 0, grandchild = 0;
    tree >> child >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(IsRunning(child));
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(grandchild); }));
}

TEST_F(ProcessFuncTest, ProgramThatCannotStartIsReported) {
    const std::string not_executable = Path("plain.dll");
    std::ofstream(not_executable) << "not a program";
    chmod(not_executable.c_str(), 0644);
    struct Case {
        std::string program;
        int error;
    };
    const Case cases[] = {{Path("missing/Kavrin.dll"), 2}, {not_executable, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        log_.Clear();
        uint32_t code = kUntouched;
        EXPECT_EQ(CreateDebugProcessW(Command(c.program, {"/pdf"}), 60000, &code), 0);
        EXPECT_EQ(code, kUntouched);
        const std::string message = "CreateProcessW Failed, Error " + std::to_string(c.error) + ".\n";
        EXPECT_TRUE(log_.HasMessage("E", "ProcessFunc", "CreateDebugProcessW", message)) << log_.text();

        log_.Clear();
        EXPECT_EQ(StartNewProcessExW(Command(c.program, {})), 0);
        const std::string detached = "CreateProcess Failed, Error " + std::to_string(c.error) + ".\n";
        EXPECT_TRUE(log_.HasMessage("E", "ProcessFunc", "StartNewProcessExW", detached)) << log_.text();
    }
}

// File names that a shell would take apart; each must arrive as one untouched argument.
const std::vector<std::string> kAwkwardNames = {
    "a \"quoted\" name.txt", "$HOME and $(id) `id`.txt", "-rf", "semi;colon|pipe&amp>out<in.txt",
    "back\\slash 'single'.txt", " leading and trailing ", "tab\tand\nnewline", "star*?[x].txt",
};

TEST_F(ProcessFuncTest, ArgumentsArriveUntouched) {
    std::vector<std::string> arguments = {"argv", Path("argv.out")};
    std::string expected;
    for (const std::string& name : kAwkwardNames) {
        arguments.push_back(name);
        expected += name + '\0';
    }
    arguments.push_back("");  // an empty argument stays an argument
    expected += '\0';
    ASSERT_EQ(CreateDebugProcessW(Command(kChild, arguments), 60000), 1);
    EXPECT_EQ(ReadWhole(Path("argv.out")), expected);

    // The same names as file paths, supervised and detached.
    for (const char* mode : {"supervised", "detached"}) {
        SCOPED_TRACE(mode);
        const fs::path folder = temp_.path() / mode;
        fs::create_directory(folder);
        std::vector<std::string> write = {"write"};
        for (const std::string& name : kAwkwardNames) write.push_back((folder / name).string());
        if (std::string(mode) == "supervised") {
            ASSERT_EQ(CreateDebugProcessW(Command(kChild, write), 60000), 1);
        } else {
            ASSERT_EQ(StartNewProcessExW(Command(kChild, write)), 1);
        }
        for (size_t i = 1; i < write.size(); ++i) {
            EXPECT_TRUE(WaitUntil([&] { return ReadWhole(write[i]) == write[i]; })) << write[i];
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                  static_cast<long>(kAwkwardNames.size()));
    }
}

TEST_F(ProcessFuncTest, ChildrenGetNoDescriptorOfThisProcess) {
    // A descriptor left inheritable by the host, as any library might.
    const int inheritable = open(Path("").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(inheritable, 0);
    const std::string expected = "0 /dev/null\n1 /dev/null\n2 /dev/null\n";
    ASSERT_EQ(CreateDebugProcessW(Command(kChild, {"fds", Path("supervised.fds")}), 60000), 1);
    EXPECT_EQ(ReadWhole(Path("supervised.fds")), expected);
    ASSERT_EQ(StartNewProcessExW(Command(kChild, {"fds", Path("detached.fds")})), 1);
    EXPECT_EQ(AwaitFile(Path("detached.fds")), expected);
    close(inheritable);
}

TEST_F(ProcessFuncTest, CommandLineTextQuotesProgramAndPaths) {
    CommandLine command(NX("/opt/suite/Kavrin.dll"));
    command.AddSwitch(NX("/pdf")).AddSwitch(NX("/src_file")).AddPath(NX("/tmp/a b.pdf"));
    EXPECT_EQ(WideToUtf8(command.Text()), "\"/opt/suite/Kavrin.dll\" /pdf /src_file \"/tmp/a b.pdf\"");
    ASSERT_EQ(command.elements().size(), 4u);
    EXPECT_EQ(WideToUtf8(command.elements()[3]), "/tmp/a b.pdf");
}

std::atomic<int> fork_handler_runs{0};

TEST_F(ProcessFuncTest, DetachedStartLeavesNothingInThisProcess) {
    // The host's fork handlers are none of a start's business: they never run for one.
    static const int registered = pthread_atfork([] { ++fork_handler_runs; }, nullptr, nullptr);
    ASSERT_EQ(registered, 0);
    const DetachedInfo info = StartDetachedChild(kChild, "detached.info");
    EXPECT_EQ(fork_handler_runs.load(), 0);
    EXPECT_TRUE(IsRunning(info.pid));
    EXPECT_EQ(info.session, info.pid);  // a session of its own
    EXPECT_NE(info.parent, getpid());   // adopted elsewhere; never reaped here
    for (const std::string& stream : info.streams) EXPECT_EQ(stream, "/dev/null");
    EXPECT_TRUE(ChildrenOf(getpid()).empty());
    EndAndAwait(info.pid);
}

// A kept child runs until it ends by itself or is ended through its handle, and is reaped
// either way; its process group (what it started) goes with it.
TEST_F(ProcessFuncTest, KeptChildIsAskedAndEndedThroughItsHandle) {
    platform::KeptChild child;
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.id(), 0u);
    EXPECT_EQ(child.Start({Wide(Path("missing-program"))}), ENOENT);
    ASSERT_EQ(child.Start({Wide(kChild), Wide("spawn"), Wide(Path("kept.info")), Wide(kChild)}), 0);
    pid_t started = 0, grandchild = 0;
    ASSERT_TRUE(WaitUntil([&] {
        std::istringstream tree(FileExists(Path("kept.info")) ? ReadWhole(Path("kept.info")) : std::string());
        tree >> started >> grandchild;
        return grandchild > 0;
    }));
    EXPECT_EQ(static_cast<uint32_t>(started), child.id());
    EXPECT_TRUE(child.Running());
    child.End();
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.id(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(grandchild); }));

    // One that ends by itself is told apart and reaped at the next question.
    ASSERT_EQ(child.Start({Wide(kChild), Wide("exit"), Wide("3")}), 0);
    EXPECT_TRUE(WaitUntil([&] { return !child.Running(); }));
}

// Matches in the given folders are ended; the same name run from another folder (a
// program of someone else that happens to share it) is never touched.
TEST_F(ProcessFuncTest, TerminateByNameEndsEveryMatchIgnoringCaseInTheGivenFolders) {
    const std::string stem = "nxk" + std::to_string(getpid());
    fs::create_directory(temp_.path() / "suite");
    fs::create_directory(temp_.path() / "elsewhere");
    const std::string target = CopyProgram(kChild, "suite/" + stem + "a.dll");
    const std::string other = CopyProgram(kChild, "suite/" + stem + "b.dll");
    const std::string namesake = CopyProgram(kChild, "elsewhere/" + stem + "a.dll");
    const DetachedInfo first = StartDetachedChild(target, "first.info");
    const DetachedInfo second = StartDetachedChild(target, "second.info");
    const DetachedInfo bystander = StartDetachedChild(other, "bystander.info");
    const DetachedInfo outsider = StartDetachedChild(namesake, "outsider.info");

    std::string shouted = stem + "A.DLL";
    EXPECT_EQ(TerminateProcessByNameW(Wide(shouted), {Wide(Path("suite")), nxstring()}), 1);
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(first.pid) && !IsRunning(second.pid); }));
    EXPECT_TRUE(IsRunning(bystander.pid));
    EXPECT_TRUE(IsRunning(outsider.pid));
    // A folder whose name only begins like the program's folder is another folder.
    EXPECT_EQ(TerminateProcessByNameW(Wide(shouted), {Wide(Path("else"))}), 1);
    EXPECT_TRUE(IsRunning(outsider.pid));
    EndAndAwait(bystander.pid);
    EndAndAwait(outsider.pid);

    EXPECT_EQ(TerminateProcessByNameW(Wide(stem + "none.dll"), {Wide(Path("suite"))}), 1);  // nothing to end is no failure
}

TEST_F(ProcessFuncTest, TerminateByNameSparesTheCallingProcess) {
    const std::string helper = CopyProgram(NX_KILL_HELPER, "nxs" + std::to_string(getpid()) + ".dll");
    ASSERT_EQ(CreateDebugProcessW(Command(helper, {"self", Path("self.out")}), 60000), 1);
    EXPECT_EQ(ReadWhole(Path("self.out")), "survived");
}

TEST_F(ProcessFuncTest, ProcessThatCannotBeEndedIsSkipped) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the helper as another user";
    fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    // At most 15 characters, so that the comm fallback (the only name another
    // user can read) matches too.
    const std::string name = "nxn" + std::to_string(getpid()) + ".dll";
    const std::string program = CopyProgram(kChild, name);
    const DetachedInfo protected_process = StartDetachedChild(program, "root.info");

    // As "nobody" the helper starts a process of that name itself and ends
    // every match: ours is refused and skipped, its own is ended.
    ASSERT_EQ(CreateDebugProcessW(Command(NX_KILL_HELPER, {"as-nobody", name, program, Path("nobody.out")}),
                                  60000),
              1);
    EXPECT_EQ(ReadWhole(Path("nobody.out")), "1");
    EXPECT_TRUE(IsRunning(protected_process.pid));
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<platform::ProcessInfo> processes;
        platform::ListProcesses(processes);
        for (const platform::ProcessInfo& process : processes) {
            if (WideToUtf8(process.image_name) == name && static_cast<pid_t>(process.id) != protected_process.pid &&
                IsRunning(static_cast<pid_t>(process.id))) {
                return false;
            }
        }
        return true;
    }));
    EndAndAwait(protected_process.pid);
}

TEST_F(ProcessFuncTest, SvchostVariantEndsOnlyChildrenOfTheServiceHost) {
    fs::create_directory(temp_.path() / "host");
    const std::string service_host = CopyProgram(kChild, "host/svchost.exe");
    const std::string name = "nxv" + std::to_string(getpid()) + ".dll";
    const std::string office = CopyProgram(kChild, name);

    ASSERT_EQ(StartNewProcessExW(Command(service_host, {"spawn", Path("service.info"), office})), 1);
    std::istringstream service_info(AwaitFile(Path("service.info")));
    pid_t host_pid = 0, automated = 0;
    service_info >> host_pid >> automated;
    const DetachedInfo desktop = StartDetachedChild(office, "desktop.info");

    TerminateSvchostChildByNameW(Wide(name));
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(automated); }));
    EXPECT_TRUE(IsRunning(desktop.pid));
    EXPECT_TRUE(IsRunning(host_pid));
    EndAndAwait(desktop.pid);
    EndAndAwait(host_pid);
}

TEST_F(ProcessFuncTest, CompanionLookupRule) {
    const fs::path companions = temp_.path() / "~NXTMP";
    fs::create_directories(companions / "Folder.dll");
    std::ofstream(companions / "Kavrin.dll") << "x";
    const nxstring host = NX("/opt/host/");
    const nxstring folder = TempFolder::Text(companions);
    struct Case {
        nxstring companion_folder;
        const char* file_name;
        nxstring expected;
    };
    const Case cases[] = {
        {nxstring(), "Kavrin.dll", host + NX("Kavrin.dll")},
        {folder, "Kavrin.dll", folder + NX("/Kavrin.dll")},
        {folder + NX("/"), "Kavrin.dll", folder + NX("/Kavrin.dll")},
        {folder, "Tessvar.dll", host + NX("Tessvar.dll")},   // not there: the host folder, unchecked
        {folder, "Folder.dll", host + NX("Folder.dll")},     // a folder is no program
        {folder + NX("/missing"), "Kavrin.dll", host + NX("Kavrin.dll")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.companion_folder) + " " + c.file_name);
        EXPECT_EQ(WideToUtf8(FindCompanionProgram(c.companion_folder, host, Wide(c.file_name))),
                  WideToUtf8(c.expected));
    }
}

}  // namespace

// A companion another user could have planted or swapped is refused with one E line, and the
// lookup goes on to the next folder; links are resolved to the program that is checked.
TEST_F(ProcessFuncTest, CompanionPlantedOrSwappableByOthersIsRefused) {
    const fs::path fallback = temp_.path() / "installed";
    fs::create_directories(fallback);
    std::ofstream(fallback / "Kavrin.dll") << "ours";
    const nxstring expected_fallback = TempFolder::Text(fallback / "Kavrin.dll");
    constexpr uid_t kOtherUser = 65534;
    struct Case {
        const char* name;
        bool needs_root;   // only root can give a file to another user
        void (*prepare)(const fs::path& folder, const fs::path& program);
        bool refused;
    };
    const Case cases[] = {
        {"file of another user", true,
         [](const fs::path&, const fs::path& program) { ASSERT_EQ(chown(program.c_str(), kOtherUser, kOtherUser), 0); },
         true},
        {"folder of another user", true,
         [](const fs::path& folder, const fs::path&) { ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0); },
         true},
        {"file writable by others", false,
         [](const fs::path&, const fs::path& program) { fs::permissions(program, fs::perms::others_write, fs::perm_options::add); },
         true},
        {"folder writable by others", false,
         [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms::all); },
         true},
        {"own file in a sticky shared folder", false,
         [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit); },
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && geteuid() != 0) continue;
        const fs::path folder = temp_.path() / ("base" + std::to_string(index++)) / "~NXTMP";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        const fs::path program = folder / "Kavrin.dll";
        std::ofstream(program) << "planted";
        fs::permissions(program, fs::perms::owner_all);
        c.prepare(folder, program);
        LogCapture capture;
        const nxstring found = FindTrustedCompanion({TempFolder::Text(folder), TempFolder::Text(fallback)}, NX("Kavrin.dll"));
        EXPECT_EQ(WideToUtf8(found), WideToUtf8(c.refused ? expected_fallback : TempFolder::Text(program)));
        EXPECT_EQ(capture.Count("refused"), c.refused ? 1u : 0u);
    }
    // A link is followed to its target, which is what runs.
    const fs::path linked = temp_.path() / "linked";
    fs::create_directories(linked);
    fs::create_symlink(fallback / "Kavrin.dll", linked / "Kavrin.dll");
    EXPECT_EQ(WideToUtf8(FindTrustedCompanion({TempFolder::Text(linked)}, NX("Kavrin.dll"))), WideToUtf8(expected_fallback));
    EXPECT_TRUE(FindTrustedCompanion({TempFolder::Text(temp_.path() / "none")}, NX("Kavrin.dll")).empty());
}
