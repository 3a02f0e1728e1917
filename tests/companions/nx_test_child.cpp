// A child program for the process runner tests: exits, crashes, sleeps or writes files as its arguments say.
//
//   exit CODE                exit with CODE
//   segv | fpe | bus         write through a null pointer / divide by zero / touch a page past the end of a file
//   ill | abort              execute an illegal instruction / call abort()
//   sleep MS                 sleep, then exit 0
//   argv OUT ARG...          write every ARG, each followed by a zero byte, to OUT
//   write FILE...            create each FILE holding its own name
//   fds INFO                 write each open descriptor as "fd target" lines to INFO
//   detached INFO            write "pid ppid sid" and the targets of fds 0-2 to INFO, then sleep 10 minutes
//   spawn INFO PROGRAM       start PROGRAM "sleep 600000" as own child, write "own-pid child-pid" to INFO, sleep
//
// INFO files appear complete (written aside, then renamed). Never built with
// sanitizers: their handlers would turn a crash into an ordinary exit.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "write_whole.h"

extern char** environ;

namespace {

std::string LinkTarget(const std::string& link) {
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string("?");
}

void SleepMs(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

int TouchPastEndOfFile() {
    FILE* file = tmpfile();
    if (file == nullptr) return 2;
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
    if (page == MAP_FAILED) return 2;
    return *static_cast<volatile char*>(page);  // the file is empty: SIGBUS
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Its crashes are wanted: they leave no core file behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3) return atoi(argv[2]);
    if (mode == "segv") {
        *static_cast<volatile int*>(nullptr) = 1;
        return 2;
    }
    if (mode == "fpe") {
        volatile int dividend = 1, zero = 0;  // both volatile: 1 / x alone may compile to a comparison
        volatile int quotient = dividend / zero;
        return quotient;
    }
    if (mode == "bus") return TouchPastEndOfFile();
    if (mode == "ill") __builtin_trap();
    if (mode == "abort") abort();
    if (mode == "sleep" && argc == 3) {
        SleepMs(atol(argv[2]));
        return 0;
    }
    if (mode == "argv" && argc >= 3) {
        std::string record;
        for (int i = 3; i < argc; ++i) record.append(argv[i], strlen(argv[i]) + 1);
        WriteWhole(argv[2], record);
        return 0;
    }
    if (mode == "write") {
        for (int i = 2; i < argc; ++i) {
            std::ofstream out(argv[i], std::ios::binary);
            out << argv[i];
        }
        return 0;
    }
    if (mode == "fds" && argc == 3) {
        std::string info;
        DIR* fds = opendir("/proc/self/fd");
        if (fds == nullptr) return 3;
        while (const dirent* entry = readdir(fds)) {
            if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(fds)) continue;
            info += std::string(entry->d_name) + " " + LinkTarget(std::string("/proc/self/fd/") + entry->d_name) + "\n";
        }
        closedir(fds);
        WriteWhole(argv[2], info);
        return 0;
    }
    if (mode == "detached" && argc == 3) {
        std::string info = std::to_string(getpid()) + " " + std::to_string(getppid()) + " " +
                           std::to_string(getsid(0)) + "\n";
        for (int fd = 0; fd <= 2; ++fd) info += LinkTarget("/proc/self/fd/" + std::to_string(fd)) + "\n";
        WriteWhole(argv[2], info);
        SleepMs(600000);
        return 0;
    }
    if (mode == "spawn" && argc == 4) {
        signal(SIGCHLD, SIG_IGN);  // the child is reaped by the kernel when it is ended
        char* child_argv[] = {argv[3], const_cast<char*>("sleep"), const_cast<char*>("600000"), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, argv[3], nullptr, nullptr, child_argv, environ) != 0) return 3;
        WriteWhole(argv[2], std::to_string(getpid()) + " " + std::to_string(child) + "\n");
        SleepMs(600000);
        return 0;
    }
    return 2;
}
