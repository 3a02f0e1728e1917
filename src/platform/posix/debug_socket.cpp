// The per-user debug socket: its folder, the privacy check every sender makes, and the viewer's bind.
#include "platform/posix/debug_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

// A socket address of `path`; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a viewer is bound at `address` (a connect to a stale socket is refused).
bool SomeoneListens(const sockaddr_un& address) {
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool listens = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return listens;
}

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string DebugSocketFolder() {
    const std::string& override_folder = FolderOverride();
    return override_folder.empty() ? "/tmp/norvex-" + std::to_string(geteuid()) : override_folder;
}

void SetDebugSocketFolderForTesting(const std::string& folder) { FolderOverride() = folder; }

std::string DebugSocketPath() { return DebugSocketFolder() + "/" + kDebugSocketName; }

bool IsPrivateFolder(const std::string& folder) {
    struct stat info;
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

int BindDebugSocket() {
    const std::string folder = DebugSocketFolder();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    if (!IsPrivateFolder(folder)) {
        errno = EACCES;
        return -1;
    }
    sockaddr_un address;
    if (!SocketAddress(DebugSocketPath(), address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (SomeoneListens(address)) {
        errno = EADDRINUSE;
        return -1;
    }
    unlink(address.sun_path);  // left by a viewer that ended
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace platform

}  // namespace norvex
