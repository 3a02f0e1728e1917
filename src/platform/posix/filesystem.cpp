// POSIX file system services: folder listing, status, folders, attributes, deletion and input files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/entry_hook.h"
#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace norvex {

namespace platform {

const int kErrorAccessDenied = EACCES;
const int kErrorNoMemory = ENOMEM;
const int kErrorLockBusy = EWOULDBLOCK;

namespace {

LocalTime ToLocalTime(time_t seconds) {
    LocalTime local;
    struct tm parts {};
    if (localtime_r(&seconds, &parts) == nullptr) return local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return local;
}

FileStatus ToFileStatus(const struct stat& info) {
    FileStatus status;
    status.exists = true;
    status.is_directory = S_ISDIR(info.st_mode);
    status.is_regular = S_ISREG(info.st_mode);
    status.is_symlink = S_ISLNK(info.st_mode);
    status.size = static_cast<int64_t>(info.st_size);
    status.last_write = ToLocalTime(info.st_mtime);
    return status;
}

// 0 when the path exists (links not followed), else errno.
int ExistsError(const nxstring& path) {
    struct stat info;
    return lstat(NativePath(path).c_str(), &info) == 0 ? 0 : errno;
}

nxchar FoldUpper(nxchar c) { return (c >= u'a' && c <= u'z') ? static_cast<nxchar>(c - 32) : c; }

// Folder listings come back in upper-case ordinal order, as NTFS lists names,
// so that a walk is the same on every run.
bool ListedBefore(const DirectoryEntry& a, const DirectoryEntry& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](nxchar x, nxchar y) { return FoldUpper(x) < FoldUpper(y); });
}

}  // namespace

namespace {

// The kind of an entry as the folder records it; false when it does not (DT_UNKNOWN).
bool KindOfEntry(unsigned char type, FileStatus& status) {
    if (type == DT_UNKNOWN) return false;
    status.exists = true;
    status.is_directory = type == DT_DIR;
    status.is_regular = type == DT_REG;
    status.is_symlink = type == DT_LNK;
    return true;
}

// Reads the entries of the open folder stream whose names `take` accepts, each with its whole
// status or only its kind, in ListedBefore's order; the stream's error, 0 when it read to its end.
// An entry that vanished before its status was read is left out.
template <typename Take>
int ReadEntries(DIR* directory, Take take, WalkFolder::Detail detail, std::vector<DirectoryEntry>& entries) {
    const int folder_fd = dirfd(directory);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* item = readdir(directory);
        if (item == nullptr) {
            error = errno;
            break;
        }
        DirectoryEntry entry{EnginePath(item->d_name), FileStatus{}};
        if (!take(entry.name)) continue;
        if (detail == WalkFolder::Detail::kStatus || !KindOfEntry(item->d_type, entry.status)) {
            struct stat info;
            if (fstatat(folder_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entry.status = ToFileStatus(info);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), ListedBefore);
    return error;
}

}  // namespace

int ListDirectory(const nxstring& folder, const nxstring& pattern,
                  std::vector<DirectoryEntry>& entries) {
    entries.clear();
    DIR* directory = opendir(NativePath(folder).c_str());
    if (directory == nullptr) return errno;
    const int error = ReadEntries(
        directory, [&](const nxstring& name) { return WildcardMatch(pattern, name); }, WalkFolder::Detail::kStatus,
        entries);
    closedir(directory);
    return error;
}

FileStatus GetFileStatus(const nxstring& path) {
    struct stat info;
    if (lstat(NativePath(path).c_str(), &info) != 0) return FileStatus{};
    return ToFileStatus(info);
}

int CreateFolder(const nxstring& path) {
    if (mkdir(NativePath(path).c_str(), 0700) == 0) return 0;
    return errno == EEXIST ? kErrorAlreadyExists : errno;
}

// POSIX has no hidden or read-only attribute that stands in the way; the calls
// only report a missing path as the Windows calls do.
int SetHidden(const nxstring& path) { return ExistsError(path); }
int SetNormalAttributes(const nxstring& path) { return ExistsError(path); }

int DeleteFile(const nxstring& path) {
    return unlink(NativePath(path).c_str()) == 0 ? 0 : errno;
}

namespace {

// The innermost live PinnedPath of this thread; each names the one before it.
thread_local const PinnedPath* innermost_pin = nullptr;

// The path through which a pinned descriptor opens afresh, with an open file description of its own.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Opens `path` with `flags`, or afresh the walked file pinned for it on this thread (own read position).
int OpenPinnedOrPath(const nxstring& path, int flags) {
    const PinnedPath* pin = PinnedPath::Find(path, PinnedPath::Guard::kWalkedFile);
    return open(pin != nullptr ? DescriptorPath(pin->descriptor()).c_str() : NativePath(path).c_str(), flags);
}

}  // namespace

int CopyFile(const nxstring& source, const nxstring& destination) {
    const std::string to = NativePath(destination);
    const int input = OpenPinnedOrPath(source, O_RDONLY | O_CLOEXEC);
    if (input < 0) return errno;
    // A fresh file beside the destination, renamed over it: whatever was there (a link
    // included) is replaced, never written through.
    const std::string staging = to + ".copy";
    unlink(staging.c_str());
    const int output = open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (output < 0) {
        const int error = errno;
        close(input);
        return error;
    }
    int error = 0;
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t got = read(input, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = write(output, block.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) error = errno;
            else done += put;
        }
        if (error != 0) break;
    }
    close(input);
    if (close(output) != 0 && error == 0) error = errno;
    if (error == 0 && rename(staging.c_str(), to.c_str()) != 0) error = errno;
    if (error != 0) unlink(staging.c_str());
    return error;
}

int WriteNewFile(const nxstring& path, const void* data, size_t size) {
    const std::string to = NativePath(path);
    // Written beside the destination and renamed over it, as CopyFile does.
    const std::string staging = to + ".new";
    unlink(staging.c_str());
    const int output = open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (output < 0) return errno;
    int error = 0;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size && error == 0;) {
        const ssize_t put = write(output, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) error = errno;
        else done += static_cast<size_t>(put);
    }
    if (close(output) != 0 && error == 0) error = errno;
    if (error == 0 && rename(staging.c_str(), to.c_str()) != 0) error = errno;
    if (error != 0) unlink(staging.c_str());
    return error;
}

int RemoveFolder(const nxstring& path) {
    return rmdir(NativePath(path).c_str()) == 0 ? 0 : errno;
}

bool IsOwnedRealDirectory(const nxstring& path) {
    struct stat info;
    if (lstat(NativePath(path).c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// ---- Tree delete by descriptor ------------------------------------------------

namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The mount an open folder lies on: the kernel's mount id where it reports one (so a
// bind mount of the same file system counts as another mount), else the device.
struct MountId {
    uint64_t value = 0;
    bool is_mount_id = false;
    bool operator==(const MountId& other) const {
        return value == other.value && is_mount_id == other.is_mount_id;
    }
};

MountId MountOf(int fd) {
    struct statx info {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0) {
        return MountId{info.stx_mnt_id, true};
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) return MountId{};
    return MountId{static_cast<uint64_t>(status.st_dev), false};
}

int EmptyOpenFolder(int folder_fd, const MountId& mount, KeepFolder keep);

// The names in an open folder, "." and ".." left out. Read in full before
// anything is deleted, since removing entries while a stream reads them may skip some.
int ReadNames(DIR* directory, std::vector<std::string>& names) {
    for (;;) {
        errno = 0;
        const dirent* item = readdir(directory);
        if (item == nullptr) return errno;
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
}

// Deletes one entry of the open folder `parent_fd`. What the entry is, is decided by
// the descriptor opened without following a link, never by an earlier listing.
int DeleteEntry(int parent_fd, const std::string& name, const MountId& mount, KeepFolder keep) {
    RunEntryHook(EnginePath(name.c_str()));
    const int fd = openat(parent_fd, name.c_str(), kFolderOpenFlags);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        // A file, or a link (O_NOFOLLOW): removed as itself.
        if (errno != ENOTDIR && errno != ELOOP) return errno;
        return unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    // A mount point is never crossed, and kept folders stay with their contents.
    if (!(MountOf(fd) == mount) || (keep != nullptr && keep(EnginePath(name.c_str())))) {
        close(fd);
        return 0;
    }
    const int error = EmptyOpenFolder(fd, mount, keep);
    // Swapped for a link after it was emptied: rmdir of a link fails, its target is untouched.
    if (unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && error == 0) return errno;
    return error;
}

// Deletes the contents of the folder open as `folder_fd` and closes the descriptor.
int EmptyOpenFolder(int folder_fd, const MountId& mount, KeepFolder keep) {
    DIR* directory = fdopendir(folder_fd);
    if (directory == nullptr) {
        const int error = errno;
        close(folder_fd);
        return error;
    }
    std::vector<std::string> names;
    int first_error = ReadNames(directory, names);
    for (const std::string& name : names) {
        const int error = DeleteEntry(dirfd(directory), name, mount, keep);
        if (first_error == 0) first_error = error;
    }
    closedir(directory);
    return first_error;
}

}  // namespace

int DeleteFolderTree(const nxstring& folder, KeepFolder keep) {
    const int fd = open(NativePath(folder).c_str(), kFolderOpenFlags);
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? EACCES : errno;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return EACCES;
    }
    return EmptyOpenFolder(fd, MountOf(fd), keep);
}

// ---- FolderLock ----------------------------------------------------------------

FolderLock::~FolderLock() { Release(); }

int FolderLock::Acquire(const nxstring& folder) {
    Release();
    const int fd = open(NativePath(folder).c_str(), kFolderOpenFlags);
    if (fd < 0) return errno;
    // flock locks the open file description: a second open of the folder, also in
    // this process, is refused.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        close(fd);
        return error;
    }
    // An existing folder is owner-only from now on, as a freshly made one is.
    if (fchmod(fd, 0700) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    handle_ = fd;
    return 0;
}

void FolderLock::Release() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
}

// ---- InputFile ---------------------------------------------------------------

InputFile::~InputFile() { Close(); }

namespace {

// O_NONBLOCK keeps a FIFO or device from blocking the open itself; such files are
// then refused. On a regular file the flag has no effect, so it is left set.
constexpr int kFileOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Keeps a just opened descriptor only when it is a regular file; else closes it.
// 0 or the error code.
int AcceptRegularFile(int fd, struct stat& info) {
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        error = ENXIO;
    }
    if (error != 0) close(fd);
    return error;
}

}  // namespace

int InputFile::Open(const nxstring& path) {
    Close();
    position_ = 0;
    if (const PinnedPath* pin = PinnedPath::Find(path)) {
        // The pinned file was checked when it was opened; its duplicate needs no second look.
        const int fd = fcntl(pin->descriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return errno;
        handle_ = fd;
        size_ = pin->size();
        return 0;
    }
    const int fd = open(NativePath(path).c_str(), kFileOpenFlags);
    if (fd < 0) return errno;
    struct stat info;
    const int error = AcceptRegularFile(fd, info);
    if (error != 0) return error;
    handle_ = fd;
    size_ = static_cast<int64_t>(info.st_size);
    return 0;
}

bool InputFile::IsOpen() const { return handle_ >= 0; }

int64_t InputFile::Size() const { return handle_ >= 0 ? size_ : -1; }

int64_t InputFile::Read(void* buffer, size_t length) {
    if (handle_ < 0) return -1;
    const int fd = static_cast<int>(handle_);
    for (;;) {
        const ssize_t count = pread(fd, buffer, length, static_cast<off_t>(position_));
        if (count >= 0) {
            position_ += count;
            return static_cast<int64_t>(count);
        }
        if (errno == EAGAIN) {
            // A file system that heeds the non-blocking flag on regular files: read blocking.
            const int flags = fcntl(fd, F_GETFL);
            if (flags < 0 || (flags & O_NONBLOCK) == 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
            continue;
        }
        if (errno != EINTR) return -1;
    }
}

bool InputFile::Seek(int64_t offset) {
    if (handle_ < 0 || offset < 0) return false;
    position_ = offset;
    return true;
}

void InputFile::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
}

// ---- WalkFolder and PinnedPath ---------------------------------------------------

struct WalkFolder::State {
    int fd = -1;
};

WalkFolder::WalkFolder() : state_(new State) {}

WalkFolder::~WalkFolder() {
    if (state_->fd >= 0) close(state_->fd);
}

int WalkFolder::Open(const nxstring& path) {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    state_->fd = fd;
    return 0;
}

int WalkFolder::OpenSubfolder(const WalkFolder& parent, const nxstring& name) {
    RunEntryHook(name);
    const int fd = openat(parent.state_->fd, NativePath(name).c_str(), kFolderOpenFlags);
    if (fd < 0) return errno;
    state_->fd = fd;
    return 0;
}

int WalkFolder::List(std::vector<DirectoryEntry>& entries, Detail detail) const {
    entries.clear();
    // The stream reads a duplicate, so that closing it leaves this folder open.
    const int fd = fcntl(state_->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
    DIR* directory = fdopendir(fd);
    if (directory == nullptr) {
        const int error = errno;
        close(fd);
        return error;
    }
    rewinddir(directory);
    const int error = ReadEntries(
        directory, [](const nxstring& name) { return name != NX(".") && name != NX(".."); }, detail, entries);
    closedir(directory);
    return error;
}

FileStatus WalkFolder::Status(const nxstring& name) const {
    struct stat info;
    if (fstatat(state_->fd, NativePath(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return FileStatus{};
    return ToFileStatus(info);
}

int WalkFolder::OpenFile(const nxstring& name, InputFile& file, FileStatus& status) const {
    file.Close();
    RunEntryHook(name);
    const int fd = openat(state_->fd, NativePath(name).c_str(), kFileOpenFlags | O_NOFOLLOW);
    if (fd < 0) return errno;
    struct stat info;
    const int error = AcceptRegularFile(fd, info);
    if (error != 0) return error;
    file.handle_ = fd;
    file.position_ = 0;
    file.size_ = static_cast<int64_t>(info.st_size);
    status = ToFileStatus(info);
    return 0;
}

PinnedPath::PinnedPath(const nxstring& path, const InputFile& file, Guard guard) : guard_(guard) {
    if (!file.IsOpen()) return;
    path_ = &path;
    file_ = &file;
    outer_ = innermost_pin;
    innermost_pin = this;
}

PinnedPath::~PinnedPath() {
    if (file_ != nullptr) innermost_pin = outer_;
}

const PinnedPath* PinnedPath::Find(const nxstring& path, Guard guard) {
    for (const PinnedPath* pin = innermost_pin; pin != nullptr; pin = pin->outer_) {
        if (*pin->path_ == path && (guard == Guard::kOpenedFile || pin->guard_ == Guard::kWalkedFile)) return pin;
    }
    return nullptr;
}

int PinnedPath::descriptor() const { return static_cast<int>(file_->handle_); }

int64_t PinnedPath::size() const { return file_->size_; }

nxstring PinnedOpenPath(const nxstring& path) {
    const PinnedPath* pin = PinnedPath::Find(path, PinnedPath::Guard::kWalkedFile);
    if (pin == nullptr) return path;
    const std::string fd = DescriptorPath(pin->descriptor());
    return nxstring(fd.begin(), fd.end());
}

}  // namespace platform

}  // namespace norvex
