// Which processes an engine ends: its own companions (promptly on a stop), a dead engine's strays; never a peer's or another program's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/norvex.h"
#include "platform/process.h"
#include "support/engine_fixture.h"
#include "support/temp_folder.h"
#include "text/convert.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program started as `name` (a copy of /bin/sh running `script`), ended with its children and
// reaped when the object goes.
class NamedProcess {
public:
    NamedProcess(const fs::path& folder, const std::string& name, const std::string& script) {
        fs::create_directories(folder);
        const fs::path program = folder / name;
        fs::copy_file("/bin/sh", program, fs::copy_options::overwrite_existing);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);   // a group of its own, ended as a whole with what it started
            execl(program.c_str(), name.c_str(), "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~NamedProcess() {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    bool Alive() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// Waits up to 10 s for `ready`; false when it never holds.
template <class Predicate>
bool Soon(Predicate ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

class CompanionProcessesTest : public EngineFixture {
protected:
    void SetUp() override {
        InitEngine(CNorvex::kDefaultFlag);
        companions_ = work_.path() / "~NXTMP";
        fs::create_directories(companions_);
    }

    // A companion in the engine's companion folder that runs `body` as a shell script.
    void Companion(const std::string& name, const std::string& body) {
        const fs::path script = companions_ / name;
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    // The engine's record of its running companions in its temporary root.
    fs::path ChildrenRecord() {
        return fs::path(WideToUtf8(Internals(engine_).folders().temp_root)) / "~NXPROCESSES" / "companions";
    }

    fs::path companions_;
};

// A second host of the same folders initialises and uninitialises while the first one's
// converter runs: the converter finishes and its text is found.
TEST_F(CompanionProcessesTest, APeerEngineNeverEndsThisEnginesCompanions) {
    Companion("Kavrin.dll",
              "DST=''; while [ $# -gt 1 ]; do [ \"$1\" = /dst_file ] && DST=$2; shift; done\n"
              "sleep 1; printf 's\\000e\\000c\\000r\\000e\\000t\\000' > \"${DST}TXT_1.TXT\"");
    const nxstring docx = Write("a.docx", std::string("PK"));
    int found = -1;
    std::thread scan([&] { found = engine_.ScanFile(context(), docx, record_); });
    ASSERT_TRUE(Soon([&] { return fs::exists(ChildrenRecord()); }));

    NORVEX_HANDLE peer = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&peer), 1);
    ScanConfig config = {};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base_.c_str();
    config.m_pszTempName = NX("Peer");
    ASSERT_EQ(Norvex_Initilize(peer, &config), 1);
    EXPECT_EQ(Norvex_StopScan(peer), 1);
    EXPECT_EQ(Norvex_Uninitialize(peer), 1);
    EXPECT_EQ(Norvex_FreeHandle(peer), 1);
    scan.join();
    EXPECT_EQ(found, 1);
}

// An engine that died left a companion running, listed in its temporary root: the next
// engine of that root ends it, and nothing else of that name.
TEST_F(CompanionProcessesTest, StraysOfADeadEngineOfTheSameRootAreEnded) {
    NamedProcess stray(work_.path() / "strays", "Kavrin.dll", "sleep 600");
    NamedProcess other(work_.path() / "others", "Kavrin.dll", "sleep 600");
    ASSERT_TRUE(Soon([&] { return platform::IdentifyProcess(stray.pid()).start_time != 0; }));
    const platform::ChildIdentity identity = platform::IdentifyProcess(stray.pid());
    const fs::path record = ChildrenRecord();
    ASSERT_EQ(engine_.Uninitialize(), 1);
    fs::create_directories(record.parent_path());
    // The record names a process by its start too: an id now given to another process is left alone.
    std::ofstream(record) << identity.id << " " << identity.start_time << "\n" << other.pid() << " 1\n";

    ScanConfig config = {};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base_.c_str();
    config.m_pszTempName = NX("Fixture");
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_TRUE(Soon([&] { return !stray.Alive(); }));
    EXPECT_TRUE(other.Alive());
}

// Office instances are ended only when this engine's automation started them: a program of
// that name whose parent carries the service host's name is another user's business.
TEST_F(CompanionProcessesTest, OfficeProgramsThisEngineDidNotStartAreLeftRunning) {
    NamedProcess word(work_.path() / "word", "svchost.exe",
                      "cd '" + (work_.path() / "word").string() + "' && cp /bin/sleep WINWORD.EXE && ./WINWORD.EXE 600");
    pid_t winword = 0;
    ASSERT_TRUE(Soon([&] {
        std::vector<platform::ProcessInfo> processes;
        platform::ListProcesses(processes);
        for (const platform::ProcessInfo& process : processes) {
            if (process.image_name == NX("WINWORD.EXE") && process.parent_id == static_cast<uint32_t>(word.pid())) {
                winword = static_cast<pid_t>(process.id);
            }
        }
        return winword != 0;
    }));
    ASSERT_EQ(engine_.StartScan(), 1);
    ASSERT_EQ(engine_.StopScan(), 1);
    EXPECT_TRUE(Alive(winword));
}

// A stop while a companion hangs returns at once in every route family that runs one, and
// no fallback step starts after it: the hanging converter is asked only once.
TEST_F(CompanionProcessesTest, StopReturnsPromptlyWhileACompanionHangs) {
    const std::string calls = (work_.path() / "calls.txt").string();
    const std::string hang = "echo \"$1\" >> '" + calls + "'; sleep 600";
    Companion("Kavrin.dll", hang);
    Companion("Tessvar.dll", hang);
    for (const char* file : {"a.docx", "b.pdf", "c.rtf", "d.msg", "e.wps"}) {
        SCOPED_TRACE(file);
        fs::remove(calls);
        ASSERT_EQ(engine_.StartScan(), 1);
        ASSERT_EQ(engine_.PushFile(Write(file, std::string("x")).c_str(), NX("reported"), 0), 1);
        ASSERT_TRUE(Soon([&] { return fs::exists(ChildrenRecord()); }));
        const Clock::time_point asked = Clock::now();
        EXPECT_EQ(engine_.StopScan(), 1);
        // A hang lasts the converter's time-out (10 s or more); a stop must not wait for it.
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(4));
        std::ifstream in(calls);
        int runs = 0;
        for (std::string line; std::getline(in, line);) ++runs;
        EXPECT_EQ(runs, 1);
    }
}

}  // namespace
}  // namespace norvex
