// POSIX debugger output: each string goes as one UTF-8 datagram to the user's debug socket.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "platform/debug_output_native.h"
#include "platform/platform.h"
#include "platform/posix/debug_socket.h"

namespace norvex {

namespace platform {
namespace {

// One non-blocking datagram socket for the whole process, closed on exec.
int OutputSocket() {
    static const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd;
}

}  // namespace

void SendToDebugger(const nxchar* text) {
    const int fd = OutputSocket();
    if (fd < 0) return;
    // Only a socket in the user's private folder can have been bound by the user's own viewer.
    if (!IsPrivateFolder(DebugSocketFolder())) return;
    std::string utf8;
    if (!WideToMultiByte(CodePage::Utf8, text, utf8)) return;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = DebugSocketPath();
    if (path.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Nobody listening (ECONNREFUSED, ENOENT) or a full queue (EAGAIN): the string is dropped.
    (void)sendto(fd, utf8.data(), utf8.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

}  // namespace platform

}  // namespace norvex
