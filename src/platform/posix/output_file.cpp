// OutputFile on POSIX: unlink and create exclusively without following a link, then write in full.
#include "platform/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {

OutputFile::~OutputFile() { Close(); }

int OutputFile::Create(const nxstring& path) {
    Close();
    const std::string name = NativePath(path);
    // Whatever stands at the path (a link included) goes first, so the new file never writes through it.
    if (unlink(name.c_str()) != 0 && errno != ENOENT) return errno;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    handle_ = fd;
    return 0;
}

int OutputFile::Write(const void* data, size_t length) {
    if (handle_ == -1) return EBADF;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
        const ssize_t put = write(static_cast<int>(handle_), bytes + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += static_cast<size_t>(put);
    }
    return 0;
}

int OutputFile::Close() {
    if (handle_ == -1) return 0;
    const int result = close(static_cast<int>(handle_)) == 0 ? 0 : errno;
    handle_ = -1;
    return result;
}

}  // namespace platform

}  // namespace norvex
