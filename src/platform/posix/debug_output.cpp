// POSIX debugger output: each message goes as one UTF-8 datagram to the user's debug socket.
//
// A message is written as two strings, its prefix "[X] [...] ... : " and its text. Threads
// write at the same time, so the prefix is held back per thread and sent together with the
// text that follows it: a viewer never sees the prefix of one thread before the text of another.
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

void SendDatagram(const std::string& utf8) {
    const int fd = OutputSocket();
    if (fd < 0) return;
    // Only a socket in the user's private folder can have been bound by the user's own viewer.
    if (!IsPrivateFolder(DebugSocketFolder())) return;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = DebugSocketPath();
    if (path.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Nobody listening (ECONNREFUSED, ENOENT) or a full queue (EAGAIN): the string is dropped.
    (void)sendto(fd, utf8.data(), utf8.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

// A message prefix: "[X] " at the start and " : " at the end.
bool IsMessagePrefix(const std::string& text) {
    const std::string tail = " : ";
    return text.size() >= 4 + tail.size() && text[0] == '[' && text[2] == ']' && text[3] == ' ' &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The prefix this thread has written whose text has not come yet.
std::string& PendingPrefix() {
    static thread_local std::string pending;
    return pending;
}

}  // namespace

void SendToDebugger(const nxchar* text) {
    std::string utf8;
    if (!WideToMultiByte(CodePage::Utf8, text, utf8)) return;
    std::string& pending = PendingPrefix();
    if (IsMessagePrefix(utf8)) {
        if (!pending.empty()) SendDatagram(pending);   // a prefix without text: sent on its own
        pending = std::move(utf8);
        return;
    }
    if (!pending.empty()) {
        utf8.insert(0, pending);
        pending.clear();
    }
    SendDatagram(utf8);
}

}  // namespace platform

}  // namespace norvex
