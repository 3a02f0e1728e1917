// Win32 file system: FindFirstFileW listings, attributes, owner-only folders, deletion and reading.
#include <windows.h>
#include <aclapi.h>

// windows.h maps DeleteFile and CopyFile to their W forms; the platform functions keep their own names.
#undef DeleteFile
#undef CopyFile

#include <algorithm>

#include "platform/entry_hook.h"
#include "platform/platform.h"
#include "platform/win32/security.h"

namespace norvex {

namespace platform {

// Implements file and folder operations on Win32 calls, most of them returning 0 or a Win32 error
// code. One attribute-to-status conversion serves both directory listings and single-path lookups,
// so links are recognised the same way in each. Tree deletion and the folder walk build on those
// listings and run the entry hook on a name before they act on it. The lock and the input file
// each own one handle, which is closed on release, on reopening and on destruction.
const int kErrorAccessDenied = ERROR_ACCESS_DENIED;
const int kErrorNoMemory = ERROR_NOT_ENOUGH_MEMORY;
const int kErrorLockBusy = ERROR_SHARING_VIOLATION;

namespace {

// Either slash counts as a separator, so "C:\a" and "C:\a\" both give "C:\a\*" for the pattern
// "*". An empty folder yields "\*", the root of the current drive.
nxstring JoinPattern(const nxstring& folder, const nxstring& pattern) {
    nxstring full = folder;
    if (full.empty() || (full.back() != L'\\' && full.back() != L'/')) full += L'\\';
    return full + pattern;
}

LocalTime ToLocalTime(const FILETIME& utc) {
    LocalTime result;
    FILETIME local;
    SYSTEMTIME time;
    // If either conversion fails, the caller gets a default LocalTime instead of an error.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) {
        return result;
    }
    result.year = time.wYear;
    result.month = time.wMonth;
    result.day = time.wDay;
    result.hour = time.wHour;
    result.minute = time.wMinute;
    result.second = time.wSecond;
    return result;
}

// Symbolic links and junctions are name-surrogate reparse points; other
// reparse points (deduplicated or cloud files) are ordinary files to us.
bool IsLink(DWORD attributes, DWORD reparse_tag) {
    // The tag means something only when the reparse attribute is set, so the attribute is tested
    // first.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

FileStatus StatusOf(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& last_write,
                    DWORD reparse_tag) {
    FileStatus status;
    status.exists = true;
    status.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link to a file is both regular and a symlink, and a link to a folder is both a directory
    // and a symlink. Callers that treat links apart must therefore test is_symlink first.
    status.is_regular = !status.is_directory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    status.is_symlink = IsLink(attributes, reparse_tag);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    status.size = static_cast<int64_t>((static_cast<uint64_t>(size_high) << 32) | size_low);
    status.last_write = ToLocalTime(last_write);
    return status;
}

FileStatus StatusOf(const WIN32_FIND_DATAW& data) {
    // For a find result, dwReserved0 carries the reparse tag when the reparse attribute is set.
    return StatusOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                    data.ftLastWriteTime, data.dwReserved0);
}

// The reparse tag of a path, read from its directory entry (0 when none).
DWORD ReparseTag(const nxstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
}

bool IsExistingFolder(const nxstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

int ListDirectory(const nxstring& folder, const nxstring& pattern,
                  std::vector<DirectoryEntry>& entries) {
    // Entries read before a failure stay in the vector, and "." and ".." are included when the
    // pattern matches them, so callers filter those out.
    entries.clear();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(JoinPattern(folder, pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A pattern that matches nothing in an existing folder is an empty listing.
        if (error == ERROR_FILE_NOT_FOUND && IsExistingFolder(folder)) return 0;
        return static_cast<int>(error);
    }
    do {
        entries.push_back(DirectoryEntry{data.cFileName, StatusOf(data)});
    } while (FindNextFileW(find, &data));
    // The error is saved before FindClose, which could overwrite it. Running out of entries is the
    // normal end of the loop.
    const DWORD error = GetLastError();
    FindClose(find);
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

FileStatus GetFileStatus(const nxstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Any failure, a denied lookup included, returns a default FileStatus, so the reason is lost
    // to the caller.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return FileStatus{};
    // This lookup does not report the reparse tag, so a second one fetches it, but only for
    // entries that have the reparse attribute.
    const DWORD tag =
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ReparseTag(path) : 0;
    return StatusOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                    data.ftLastWriteTime, tag);
}

int CreateFolder(const nxstring& path) {
    // Owner-only, like mode 0700: the folder and everything made inside it.
    win32::OwnerOnlySecurity security;
    SecurityStep failed_step;
    // The security attributes are built before the folder exists and passed to its creation, so
    // there is no moment when it stands with wider inherited rights. If building them fails, no
    // folder is made.
    DWORD error = security.Build(GENERIC_ALL, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, failed_step);
    if (error != 0) return static_cast<int>(error);
    if (CreateDirectoryW(path.c_str(), security.attributes())) return 0;
    error = GetLastError();
    // An existing entry is reported with its own code and left as it is; its permissions are not
    // changed.
    return error == ERROR_ALREADY_EXISTS ? kErrorAlreadyExists : static_cast<int>(error);
}

int SetHidden(const nxstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
    // The hidden bit is added to the current attributes so that the others, such as read-only,
    // survive.
    if (!SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
        return static_cast<int>(GetLastError());
    }
    return 0;
}

int SetNormalAttributes(const nxstring& path) {
    return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) ? 0
                                                                  : static_cast<int>(GetLastError());
}

int CopyFile(const nxstring& source, const nxstring& destination) {
    // A read-only file in the way would make the copy fail; it is replaced all the same.
    SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    // FALSE lets the copy overwrite an existing destination.
    return CopyFileW(source.c_str(), destination.c_str(), FALSE) ? 0 : static_cast<int>(GetLastError());
}

int WriteNewFile(const nxstring& path, const void* bytes, size_t size) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());   // whatever was there, a link included, goes; CREATE_NEW then makes a fresh file
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    int error = 0;
    const char* data = static_cast<const char*>(bytes);
    for (size_t done = 0; done < size;) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(file, data + done, chunk, &put, nullptr) || put == 0) {
            error = static_cast<int>(GetLastError());
            if (error == 0) error = ERROR_WRITE_FAULT;
            break;
        }
        done += put;
    }
    if (!CloseHandle(file) && error == 0) error = static_cast<int>(GetLastError());
    if (error != 0) DeleteFileW(path.c_str());
    return error;
}

int DeleteFile(const nxstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A link to a folder is removed as a folder entry; its target is untouched.
    const bool folder_link = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // An ordinary folder goes to DeleteFileW, which fails on it, so this function does not remove
    // real folders.
    const BOOL ok = folder_link ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    return ok ? 0 : static_cast<int>(GetLastError());
}

int RemoveFolder(const nxstring& path) {
    // Succeeds only on an empty folder, which is why EmptyFolder clears the contents first.
    return RemoveDirectoryW(path.c_str()) ? 0 : static_cast<int>(GetLastError());
}

bool IsOwnedRealDirectory(const nxstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

// Deletes the contents of a folder found to be real; reparse points are removed as links.
int EmptyFolder(const nxstring& folder, KeepFolder keep) {
    std::vector<DirectoryEntry> entries;
    // The whole listing is taken before anything is deleted, so removals do not disturb the
    // enumeration. A listing error is remembered, but the entries already found are still
    // processed.
    int first_error = ListDirectory(folder, L"*", entries);
    for (const DirectoryEntry& entry : entries) {
        if (entry.name == L"." || entry.name == L"..") continue;
        RunEntryHook(entry.name);
        const nxstring path = JoinPattern(folder, entry.name);
        int error = 0;
        // Tested before is_directory, because a folder link has both flags and descending into it
        // would delete the target's contents.
        if (entry.status.is_symlink) {
            error = DeleteFile(path);
        } else if (entry.status.is_directory) {
            // A kept folder is skipped with everything in it. The same callback is passed down, so
            // it applies at every depth.
            if (keep != nullptr && keep(entry.name)) continue;
            error = EmptyFolder(path, keep);
            const int removed = RemoveFolder(path);
            // Removal is tried even after a failure inside, but the inner error wins: access
            // denied on a file is reported rather than the "not empty" that follows from it.
            if (error == 0) error = removed;
        } else {
            // A read-only file cannot be deleted until that attribute is cleared.
            SetNormalAttributes(path);
            error = DeleteFile(path);
        }
        // Later entries are still attempted after a failure, and the first error is the one
        // returned.
        if (first_error == 0) first_error = error;
    }
    return first_error;
}

}  // namespace

int DeleteFolderTree(const nxstring& folder, KeepFolder keep) {
    // Only the contents are deleted; the folder itself remains. A missing path returns its lookup
    // error, while a file or a reparse point is refused as access denied.
    if (!IsOwnedRealDirectory(folder)) {
        return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? static_cast<int>(GetLastError())
                                                                            : ERROR_ACCESS_DENIED;
    }
    return EmptyFolder(folder, keep);
}

namespace {

enum class Entry { kProgram, kFolder, kDriveRoot };

// Whether the file or folder at `path` is out of other accounts' reach
// (win32::IsOutOfOthersReach) and no reparse point (a drive's root may be one, a mount point:
// it leads to the drive the path names): 0, ERROR_ACCESS_DENIED or the system error code.
int CheckOutOfOthersReach(const nxstring& path, Entry entry, const std::vector<win32::Sid>& trusted) {
    const bool is_folder = entry != Entry::kProgram;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && entry != Entry::kDriveRoot) return ERROR_ACCESS_DENIED;
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != is_folder) return ERROR_ACCESS_DENIED;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                              nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    const bool out_of_reach = win32::IsOutOfOthersReach(owner, dacl, is_folder, trusted);
    LocalFree(descriptor);
    return out_of_reach ? 0 : ERROR_ACCESS_DENIED;
}

}  // namespace

int CheckTrustedProgram(const nxstring& path, nxstring& resolved) {
    wchar_t full[32768];
    const DWORD length = GetFullPathNameW(path.c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768) return static_cast<int>(GetLastError());
    std::vector<win32::Sid> trusted;
    if (const DWORD error = win32::TrustedAccounts(trusted)) return static_cast<int>(error);
    nxstring current(full, length);
    if (const int error = CheckOutOfOthersReach(current, Entry::kProgram, trusted)) return error;
    // The folders up to the drive root: none may lead elsewhere or be open to changes by others.
    for (size_t separator = current.rfind(L'\\'); separator != nxstring::npos && separator >= 2;
         separator = current.rfind(L'\\')) {
        // "C:\" is the root itself; the separator stays with it.
        current.resize(separator == 2 ? 3 : separator);
        const Entry folder = separator == 2 ? Entry::kDriveRoot : Entry::kFolder;
        if (const int error = CheckOutOfOthersReach(current, folder, trusted)) return error;
        if (separator == 2) break;
    }
    resolved.assign(full, length);
    return 0;
}

// ---- FolderLock ------------------------------------------------------------

FolderLock::~FolderLock() { Release(); }

int FolderLock::Acquire(const nxstring& folder) {
    // The old handle goes first, otherwise locking the same folder again would collide with this
    // object's own lock.
    Release();
    // Write access to the folder that is not shared: a second holder's open fails with a
    // sharing violation, while listing the folder (read access) and working inside it stay possible.
    HANDLE handle = CreateFileW(folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Backup semantics are what let CreateFileW open a folder at all, and the reparse flag makes a
    // link lock itself instead of its target.
    if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    handle_ = reinterpret_cast<intptr_t>(handle);
    return 0;
}

void FolderLock::Release() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // -1 marks "not held" and equals INVALID_HANDLE_VALUE, so a repeated Release, including the
    // one in the destructor, does nothing.
    handle_ = -1;
}

// ---- InputFile -----------------------------------------------------------

InputFile::~InputFile() { Close(); }

int InputFile::Open(const nxstring& path) {
    Close();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    // Pipes, consoles and devices could block a read: only disk files are read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        // The handle is not yet stored in handle_, so Close would not reach it and it must be
        // closed here.
        CloseHandle(file);
        return ERROR_INVALID_FUNCTION;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return 0;
}

bool InputFile::IsOpen() const { return AsHandle(handle_) != INVALID_HANDLE_VALUE; }

int64_t InputFile::Size() const {
    LARGE_INTEGER size;
    // A closed file and a failed query both give 0, the same as an empty file.
    if (!IsOpen() || !GetFileSizeEx(AsHandle(handle_), &size)) return 0;
    return size.QuadPart;
}

int64_t InputFile::Read(void* buffer, size_t length) {
    if (!IsOpen()) return -1;
    // ReadFile counts in 32 bits, so a request for 5 GB is capped at 4294967295 bytes. Callers
    // must go by the returned count; 0 means the end of the file and -1 an error.
    const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(length, MAXDWORD));
    DWORD read = 0;
    if (!ReadFile(AsHandle(handle_), buffer, wanted, &read, nullptr)) return -1;
    return read;
}

bool InputFile::Seek(int64_t offset) {
    if (!IsOpen()) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    // Offsets count from the start of the file, not from the current position.
    return SetFilePointerEx(AsHandle(handle_), distance, nullptr, FILE_BEGIN) != FALSE;
}

void InputFile::Close() {
    if (IsOpen()) CloseHandle(AsHandle(handle_));
    handle_ = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

// ---- WalkFolder and PinnedPath -------------------------------------------
// The walk works by path here; reparse points are refused as the folder or file.

struct WalkFolder::State {
    nxstring path;
};

WalkFolder::WalkFolder() : state_(new State) {}

WalkFolder::~WalkFolder() = default;

int WalkFolder::Open(const nxstring& path) {
    const FileStatus status = GetFileStatus(path);
    if (!status.exists) return ERROR_PATH_NOT_FOUND;
    if (!status.is_directory) return ERROR_DIRECTORY;
    // The path is stored only after both checks pass, so a failed open keeps the earlier folder.
    state_->path = path;
    return 0;
}

int WalkFolder::OpenSubfolder(const WalkFolder& parent, const nxstring& name) {
    // The hook runs before the status is read, so the checks below see the entry as the hook left
    // it.
    RunEntryHook(name);
    const nxstring path = JoinPattern(parent.state_->path, name);
    const FileStatus status = GetFileStatus(path);
    if (!status.exists) return ERROR_PATH_NOT_FOUND;
    // The link test precedes the directory test, because a link to a folder would pass the latter
    // and lead the walk out of the tree.
    if (status.is_symlink) return ERROR_CANT_ACCESS_FILE;
    if (!status.is_directory) return ERROR_DIRECTORY;
    state_->path = path;
    return 0;
}

int WalkFolder::List(std::vector<DirectoryEntry>& entries, Detail) const {
    const int error = ListDirectory(state_->path, L"*", entries);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const DirectoryEntry& entry) { return entry.name == L"." || entry.name == L".."; }),
                  entries.end());
    return error;
}

FileStatus WalkFolder::Status(const nxstring& name) const { return GetFileStatus(JoinPattern(state_->path, name)); }

int WalkFolder::OpenFile(const nxstring& name, InputFile& file, FileStatus& status) const {
    RunEntryHook(name);
    const nxstring path = JoinPattern(state_->path, name);
    // The status is filled in even when the open is then refused or fails. A missing file is not
    // checked for here; its error comes from Open.
    status = GetFileStatus(path);
    if (status.is_symlink) return ERROR_CANT_ACCESS_FILE;
    return file.Open(path);
}

PinnedPath::PinnedPath(const nxstring&, const InputFile&, Guard guard) : guard_(guard) {}

PinnedPath::~PinnedPath() = default;

const PinnedPath* PinnedPath::Find(const nxstring&, Guard) { return nullptr; }

int PinnedPath::descriptor() const { return -1; }

int64_t PinnedPath::size() const { return -1; }

nxstring PinnedOpenPath(const nxstring& path) { return path; }

}  // namespace platform

}  // namespace norvex
