// RunProgram: runs a program with arguments (no shell) and collects its exit status and both output streams.
#pragma once

#include <string>
#include <vector>

namespace norvex {

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// `args[0]` is the program's path.
RunResult RunProgram(std::vector<std::string> args);

}  // namespace norvex
