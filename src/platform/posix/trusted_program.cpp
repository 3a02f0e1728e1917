// POSIX test that a program file and the folders above it belong to this user or root and are writable by no one else.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {
namespace {

bool OwnedByUsOrRoot(const struct stat& info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

bool WritableByOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

int CheckTrustedProgram(const nxstring& path, nxstring& resolved) {
    char real[PATH_MAX];
    if (realpath(NativePath(path).c_str(), real) == nullptr) return errno;
    std::string current(real);
    struct stat info;
    if (stat(current.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode) || !OwnedByUsOrRoot(info) || WritableByOthers(info)) return EACCES;
    // The folders up to the root: another user able to rename an entry of one of them
    // could put a program of their own in the checked one's place.
    while (current.size() > 1) {
        const size_t separator = current.rfind('/');
        current.resize(separator == 0 ? 1 : separator);
        if (stat(current.c_str(), &info) != 0) return errno;
        if (!OwnedByUsOrRoot(info)) return EACCES;
        if (WritableByOthers(info) && (info.st_mode & S_ISVTX) == 0) return EACCES;
    }
    resolved = EnginePath(real);
    return 0;
}

}  // namespace platform

}  // namespace norvex
