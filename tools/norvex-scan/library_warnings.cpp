// Catching the library's "Companion ... not found" lines from this process's own datagrams on the debug socket.
#include "library_warnings.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nxscan {

namespace {

constexpr const char* kCompanionLine = "Companion ";
constexpr const char* kNotFound = " not found";

// The user's private debug folder, made when missing; false when it is not private.
bool PrivateFolder(const std::string& folder) {
    mkdir(folder.c_str(), 0700);
    struct stat info;
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

CompanionWarnings::CompanionWarnings() {
    const std::string folder = "/tmp/norvex-" + std::to_string(geteuid());
    if (!PrivateFolder(folder)) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/norvex-debug-output";
    if (path.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // A viewer that runs keeps its socket: a connect to it succeeds, and nothing is taken from it.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        close(fd);
        return;
    }
    unlink(path.c_str());   // left by a viewer that ended
    const int credentials = 1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &credentials, sizeof(credentials)) != 0) {
        close(fd);
        return;
    }
    // Take wakes the receiver through this pipe, so stopping waits for no poll interval.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        unlink(path.c_str());
        return;
    }
    socket_ = fd;
    path_ = path;
    receiver_ = std::thread([this] { Receive(); });
    // Receiving before the library sends its first line.
    while (!receiving_) std::this_thread::yield();
}

CompanionWarnings::~CompanionWarnings() {
    Take();
    if (socket_ < 0) return;
    close(socket_);
    close(wake_[0]);
    close(wake_[1]);
    unlink(path_.c_str());
}

void CompanionWarnings::LowerThisThread() {
    const sched_param none{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

std::vector<std::string> CompanionWarnings::Take() {
    if (receiver_.joinable()) {
        const char stop = 1;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        receiver_.join();
    }
    return std::move(lines_);
}

void CompanionWarnings::Receive() {
    // Waits for a datagram or the wake from Take; once woken, drains what came before and ends.
    receiving_ = true;
    for (bool stopping = false;;) {
        pollfd ready[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int count = poll(ready, 2, stopping ? 0 : -1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || (ready[0].revents & POLLIN) == 0) {
            if (stopping || count < 0) break;
            if ((ready[1].revents & POLLIN) != 0) stopping = true;
            continue;
        }
        char text[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec part{text, sizeof(text) - 1};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t length = recvmsg(socket_, &message, 0);
        if (length < 0) continue;
        // Only this process's own lines: other hosts of the same user log to the same socket.
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header == nullptr || header->cmsg_type != SCM_CREDENTIALS) continue;
        ucred sender;
        std::memcpy(&sender, CMSG_DATA(header), sizeof(sender));
        if (sender.pid != getpid()) continue;
        // One datagram per message: its prefix ("[E] [Norvex.dll] [...] CNorvex::Initialize : ")
        // and the text, which is what is kept.
        std::string line(text, static_cast<size_t>(length));
        const size_t start = line.find(kCompanionLine);
        if (start == std::string::npos || line.find(kNotFound, start) == std::string::npos) continue;
        line.erase(0, start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines_.push_back(line);
    }
}

}  // namespace nxscan
