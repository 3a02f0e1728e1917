// A program that only sleeps, copied under a name of the test's choosing: an unrelated process that carries a companion's name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_folder.h"

namespace norvex {

// Copies the platform's sleeping program to `copy` and returns the command that runs the copy
// for a minute: POSIX sleep(1), on Windows the suite's child program beside the test programs.
inline std::vector<nxstring> SleeperCommand(const std::filesystem::path& copy) {
    namespace fs = std::filesystem;
    fs::create_directories(copy.parent_path());
#if defined(_WIN32)
    fs::copy_file(fs::path(platform::ExecutablePath()).parent_path() / "nx_win32_child.exe", copy);
    return {TempFolder::Text(copy), NX("sleep"), NX("60000")};
#else
    fs::copy_file("/bin/sleep", copy);
    return {TempFolder::Text(copy), NX("60")};
#endif
}

}  // namespace norvex
