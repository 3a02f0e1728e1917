// POSIX stand-ins for the Windows system folders, the host executable and this library's folder.
#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {
namespace {

// The part of a path up to and including its last '/'.
nxstring FolderOf(const nxstring& path) {
    const size_t slash = path.rfind(u'/');
    return slash == nxstring::npos ? nxstring() : path.substr(0, slash + 1);
}

}  // namespace

nxstring WindowsFolder() { return NX("/usr/"); }

nxstring SystemFolder() { return NX("/usr/bin"); }

nxstring DefaultBaseFolder() { return NX("/var/tmp/~NXFileTemp"); }

nxstring UserBaseFolder() {
    // The home folder from the account database, never from the environment.
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (getpwuid_r(geteuid(), &entry, &buffer[0], buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return nxstring();
    }
    std::string home = found->pw_dir;
    if (home.back() != '/') home += '/';
    return EnginePath((home + "~NXFileTemp").c_str());
}

nxstring ExecutablePath() {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", &target[0], target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return nxstring();
    target.resize(static_cast<size_t>(length));
    return EnginePath(target.c_str());
}

std::vector<nxstring> ProgramArguments(int argc, char** argv) {
    std::vector<nxstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(EnginePath(argv[i]));
    return arguments;
}

std::vector<std::string> NarrowProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

nxstring PathFromNarrow(const std::string& name) { return EnginePath(name.c_str()); }

nxstring LibraryFolder() {
    Dl_info info{};
    // Any function of this library names the object it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
        return nxstring();
    }
    char* absolute = realpath(info.dli_fname, nullptr);
    const nxstring path = EnginePath(absolute != nullptr ? absolute : info.dli_fname);
    free(absolute);
    return FolderOf(path);
}

}  // namespace platform

}  // namespace norvex
