// POSIX debugger output: each string goes as one UTF-8 datagram to an abstract Unix socket.
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "platform/debug_output_native.h"
#include "platform/platform.h"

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
    std::string utf8;
    if (!WideToMultiByte(CodePage::Utf8, text, utf8)) return;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, then the name without terminator.
    const size_t name_length = std::strlen(kDebugSocketName);
    std::memcpy(address.sun_path + 1, kDebugSocketName, name_length);
    const socklen_t address_length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_length);
    // Nobody listening (ECONNREFUSED) or a full queue (EAGAIN): the string is dropped.
    (void)sendto(fd, utf8.data(), utf8.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), address_length);
}

}  // namespace platform

}  // namespace norvex
