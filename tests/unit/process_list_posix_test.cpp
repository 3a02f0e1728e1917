// Test of the process list: a child that has ended but is not reaped yet is not listed as running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

using namespace norvex;

namespace {

// Holds a forked child at a pipe so that the process list can be checked at two known moments:
// while it runs, and after it has ended but before waitpid. Listed asks the platform, StateOf asks
// /proc independently. The child must not be reaped before the second check.
bool Listed(uint32_t id) {
    std::vector<platform::ProcessInfo> processes;
    EXPECT_EQ(platform::ListProcesses(processes), 0);
    for (const auto& process : processes) {
        if (process.id == id) return true;
    }
    return false;
}

char StateOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name in parentheses may itself contain ")", so the last one counts; the state
    // letter follows after a blank.
    const size_t close_paren = stat.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= stat.size() ? '?' : stat[close_paren + 2];
}

TEST(ProcessListTest, AnEndedChildNotYetReapedIsNotListed) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        (void)!read(go[0], &byte, 1);
        // Ends the child without running the exit handlers copied from the test program.
        _exit(0);
    }
    EXPECT_TRUE(Listed(static_cast<uint32_t>(child)));   // running, waiting for its go
    (void)!write(go[1], "x", 1);
    // Ending takes a moment, so the state is polled for about 5 seconds (500 times 10 ms) at
    // least.
    for (int i = 0; i < 500 && StateOf(child) != 'Z'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(StateOf(child), 'Z');
    EXPECT_FALSE(Listed(static_cast<uint32_t>(child)));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    close(go[0]);
    close(go[1]);
}

}  // namespace
