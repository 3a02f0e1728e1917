// Process-table and file helpers for tests that start real child processes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace norvex {

namespace test_processes {

struct ProcessState {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';  // 'Z' for a zombie
};

// One entry per process in /proc right now.
inline std::vector<ProcessState> ProcessTable() {
    std::vector<ProcessState> table;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return table;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        // Plain read(): a process that ends meanwhile fails the read (ESRCH), which streams would throw.
        const int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[1024];
        const ssize_t length = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        if (length <= 0) continue;
        const std::string stat(buffer, static_cast<size_t>(length));
        const size_t close_paren = stat.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(stat.substr(close_paren + 1));
        ProcessState process;
        process.pid = static_cast<pid_t>(pid);
        rest >> process.state >> process.parent;
        table.push_back(process);
    }
    closedir(proc);
    return table;
}

// Every child of `parent`, running or zombie.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const ProcessState& process : ProcessTable()) {
        if (process.parent == parent) children.push_back(process.pid);
    }
    return children;
}

// True while `pid` exists and is not a zombie.
inline bool IsRunning(pid_t pid) {
    for (const ProcessState& process : ProcessTable()) {
        if (process.pid == pid) return process.state != 'Z';
    }
    return false;
}

// Polls `condition` every 10 ms for up to `limit`; the result of the last poll.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a file that its writer publishes complete (by rename) and reads it.
inline std::string AwaitFile(const std::string& path) {
    WaitUntil([&] { return FileExists(path); });
    return ReadWhole(path);
}

}  // namespace test_processes

}  // namespace norvex
