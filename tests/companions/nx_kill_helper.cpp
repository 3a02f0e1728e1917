// Kill-by-name helper for the process runner tests: runs the kill operations from a process of its own.
//
//   nx_kill_helper self OUT
//       ends every process named like this program in its folder, then writes "survived" to OUT
//   nx_kill_helper as-nobody NAME PROGRAM OUT
//       drops to the user "nobody", starts PROGRAM "sleep 600000" detached, ends every process
//       named NAME in PROGRAM's folder (those of other users are skipped), writes the result to OUT
#include <unistd.h>

#include <fstream>
#include <string>

#include "companion_clients/process_func.h"
#include "platform/platform.h"
#include "text/convert.h"

using namespace norvex;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "self" && argc == 3) {
        const nxstring self = platform::ExecutablePath();
        const size_t separator = self.rfind(kPathSeparator);
        TerminateProcessByNameW(self.substr(separator + 1), {self.substr(0, separator)});
        std::ofstream(argv[2]) << "survived";
        return 0;
    }
    if (mode == "as-nobody" && argc == 5) {
        std::ofstream out(argv[4]);  // opened while still allowed to
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 3;
        CommandLine sleeper(Utf8ToWide(argv[3]));
        sleeper.AddSwitch(NX("sleep")).AddSwitch(NX("600000"));
        if (StartNewProcessExW(sleeper) != 1) return 4;
        const nxstring program = Utf8ToWide(argv[3]);
        out << TerminateProcessByNameW(Utf8ToWide(argv[2]), {program.substr(0, program.rfind(kPathSeparator))});
        return 0;
    }
    return 2;
}
