// The one portable interface to the operating system; posix/ and win32/ each implement all of it.
//
// Engine code includes only this header (and the small per-service headers
// next to it), never an OS header. Errors are reported as the system's own
// error code (errno on POSIX, GetLastError() on Windows) so that log lines can
// print them; 0 means success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// ---- Debugger output -------------------------------------------------------

// Passes one NUL-terminated string to the debugger output (OutputDebugStringW;
// on POSIX one UTF-8 datagram to the socket "norvex-debug-output" in the user's
// private folder "/tmp/norvex-<uid>", dropped at once when nobody listens or
// the folder is not private). Never blocks.
void DebugOutput(const nxchar* text);

// Test hook: while set, DebugOutput hands every string to the sink instead.
// Pass an empty function to restore the real output.
using DebugSink = std::function<void(const nxchar* text)>;
void SetDebugSinkForTesting(DebugSink sink);

// Name of the socket (POSIX) that carries the debugger output.
inline constexpr const char* kDebugSocketName = "norvex-debug-output";

// ---- Code pages ------------------------------------------------------------

enum class CodePage { Ansi, Utf8 };

// Converts up to the first zero byte of `text`. Returns false (out emptied) when
// the converter rejects the input. Malformed input is replaced the way the
// platform converter does it; unrepresentable characters become '?' on the
// ANSI side.
bool MultiByteToWide(CodePage page, const char* text, nxstring& out);
bool WideToMultiByte(CodePage page, const nxchar* text, std::string& out);

// Decodes all `length` bytes, zero bytes included (each becomes a zero unit),
// into `out`, which holds at least `length` units; `units` is set to the units
// written. Replacement as in MultiByteToWide. False when the converter rejects
// the input.
bool DecodeToWide(CodePage page, const uint8_t* bytes, size_t length, nxchar* out, size_t& units);

// The ANSI code page number (936 by default on POSIX, a build setting).
unsigned AnsiCodePage();

// Decodes all `length` bytes in the Windows code page `code_page` (936, 54936, 950, 28591 …),
// zero bytes included, into `out`; bytes the code page rejects become '?' (U+FFFD for UTF-8).
// False (out emptied) when the platform has no such code page.
bool DecodeCodePage(unsigned code_page, const uint8_t* bytes, size_t length, nxstring& out);

// ---- Memory pages ----------------------------------------------------------

// Readable and writable pages for `bytes` bytes straight from the system, in
// huge pages where it has them for large blocks; null when they cannot be
// had. Released only by FreePages with the same size.
void* AllocatePages(size_t bytes);
void FreePages(void* pages, size_t bytes);

// ---- File system -----------------------------------------------------------

// Broken-down local time, as the date window compares it.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct FileStatus {
    bool exists = false;
    bool is_directory = false;
    bool is_regular = false;   // a plain file (not a FIFO, device or socket)
    bool is_symlink = false;   // the path itself is a symbolic link / reparse point
    int64_t size = 0;
    LocalTime last_write;      // local time of the last write
};

struct DirectoryEntry {
    nxstring name;             // final component only; on POSIX a byte that is not part of
                               // valid UTF-8 appears as U+DC80..U+DCFF and opens as listed
    FileStatus status;         // of the entry itself; symbolic links are not followed
};

// Lists `folder` and returns the entries whose names match `pattern`
// (wildcards '*' and '?', letter case ignored; "*" lists everything, "." and
// ".." included as FindFirstFileW does). Returns the system error code, 0 on success.
// POSIX returns the entries in upper-case name order, as NTFS lists them.
int ListDirectory(const nxstring& folder, const nxstring& pattern,
                  std::vector<DirectoryEntry>& entries);

// Status of a path; symbolic links are not followed (is_symlink tells).
FileStatus GetFileStatus(const nxstring& path);

// Creates one folder, owner-only (0700 on POSIX). 0 on success,
// kErrorAlreadyExists when it exists, else the system error code.
int CreateFolder(const nxstring& path);
inline constexpr int kErrorAlreadyExists = -1;

// System error codes the engine reports for failures it detects itself.
extern const int kErrorAccessDenied;   // EACCES / ERROR_ACCESS_DENIED
extern const int kErrorNoMemory;       // ENOMEM / ERROR_NOT_ENOUGH_MEMORY

// Hides a folder or file (hidden attribute; nothing to do on POSIX). 0 or error code.
int SetHidden(const nxstring& path);
// Clears read-only/hidden attributes so the file can be deleted. 0 or error code.
int SetNormalAttributes(const nxstring& path);
// Removes a file, or a symbolic link as a link. 0 or error code.
int DeleteFile(const nxstring& path);
// Removes an empty folder. 0 or error code.
int RemoveFolder(const nxstring& path);
// Copies the file `source` to `destination`, replacing a file already there (a link there is
// replaced, never written through); a walked source pinned on this thread (PinnedPath) is read
// from the pinned file. 0 or error code.
int CopyFile(const nxstring& source, const nxstring& destination);
// Writes `size` bytes as the whole file `path`, replacing a file already there (a link there is
// replaced, never written through). 0 or error code; on failure no partial file is left.
int WriteNewFile(const nxstring& path, const void* data, size_t size);

// Whether a program file may be run by this process without another user having chosen it.
// 0 when the file is a regular file, owned by the current user or the administrator (POSIX:
// root) and not writable by others, and every folder above it up to the root is owned so too
// and writable by nobody else (a sticky folder such as /tmp counts as safe: no one else can
// replace an entry there that they do not own). `resolved` is then the path to run: the file
// with every link resolved, so that the program run is the one checked. kErrorAccessDenied
// when one of those tests fails, otherwise the system error code (a missing file: ENOENT /
// ERROR_FILE_NOT_FOUND). Win32: owned by the current user, SYSTEM, Administrators or
// TrustedInstaller, with no access entry letting another account change the file (write,
// append, delete, access list, owner) or a folder's entries (delete them); others may add
// entries to a folder, as on a sticky one. No reparse points but the drive root.
int CheckTrustedProgram(const nxstring& path, nxstring& resolved);

// True when the path is a real directory (not a link) owned by the current
// user; on Windows a directory that is not a reparse point.
bool IsOwnedRealDirectory(const nxstring& path);

// Which sub-folders (by final name) a tree delete leaves in place with their contents.
using KeepFolder = bool (*)(const nxstring& name);

// Deletes everything inside `folder` except the sub-folders `keep` accepts
// (null keeps none). The folder must be a real directory owned by the current
// user (IsOwnedRealDirectory), else nothing is deleted and kErrorAccessDenied
// returned. POSIX descends by descriptor (openat with O_NOFOLLOW | O_DIRECTORY,
// unlinkat): an entry swapped for a link during the delete is removed as a
// link, never followed, and a folder on another file system (a mount) is left
// in place. Win32 removes reparse points as links. 0, or the first error met.
int DeleteFolderTree(const nxstring& folder, KeepFolder keep);

// An exclusive lock on a real folder (a link is never locked), held while the
// folder is in use: a second holder, in this process or another, is refused.
// A locked folder is made owner-only (POSIX mode 0700), as CreateFolder makes it.
// The lock ends with Release, the destructor or the process.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // 0 when locked, kErrorLockBusy when another holder has the folder, else the system error code.
    int Acquire(const nxstring& folder);
    void Release();

private:
    intptr_t handle_ = -1;
};
extern const int kErrorLockBusy;       // EWOULDBLOCK / ERROR_SHARING_VIOLATION

// Test hook: while set, called with the final name of each entry just before a
// tree delete opens or removes it, or a WalkFolder opens it, so a test can swap
// the entry at that moment.
// Pass an empty function to remove it.
using EntryHook = std::function<void(const nxstring& name)>;
void SetEntryHookForTesting(EntryHook hook);

// Case-insensitive '*'/'?' match of a name against a pattern (ASCII folding).
// As with FindFirstFileW, a final ".*" also matches a name without extension.
bool WildcardMatch(const nxstring& pattern, const nxstring& name);

// A file opened for reading. Opening never blocks: FIFOs, devices and sockets
// are refused with an error code, as is a path that vanished.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // A file moves with its open handle, so that a walk can hand it on.
    InputFile(InputFile&& other) noexcept : handle_(other.handle_), position_(other.position_), size_(other.size_) {
        other.handle_ = -1;
    }
    InputFile& operator=(InputFile&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            position_ = other.position_;
            size_ = other.size_;
            other.handle_ = -1;
        }
        return *this;
    }

    // 0 on success, else the system error code.
    int Open(const nxstring& path);
    bool IsOpen() const;
    // The size the file had when it was opened (POSIX; Win32 asks the system each time).
    int64_t Size() const;
    // Reads up to `length` bytes at the current position; returns the count,
    // 0 at the end, -1 on error.
    int64_t Read(void* buffer, size_t length);
    // Sets the read position; false on error.
    bool Seek(int64_t offset);
    void Close();

private:
    friend class WalkFolder;
    friend class PinnedPath;
    intptr_t handle_ = -1;
    // POSIX reads at a position of its own (pread), so that a file opened from a pinned one
    // shares the pinned descriptor's file but never its position; Win32 uses the handle's.
    int64_t position_ = 0;
    int64_t size_ = -1;
};

// A folder held open for a walk. POSIX holds it by descriptor: a sub-folder is
// opened relative to its parent and never through a link (openat with
// O_NOFOLLOW | O_DIRECTORY), the listing is read from the descriptor, and files
// are opened relative to it without following a link, so an entry swapped for
// a link after the listing is refused and no path length limit applies.
// Win32 works by path and refuses reparse points.
class WalkFolder {
public:
    WalkFolder();
    ~WalkFolder();
    WalkFolder(const WalkFolder&) = delete;
    WalkFolder& operator=(const WalkFolder&) = delete;

    // Opens the top folder of a walk (the path as given). 0 or the system error code.
    int Open(const nxstring& path);
    // Opens the sub-folder `name` of `parent`; a link in its place is refused. 0 or error code.
    int OpenSubfolder(const WalkFolder& parent, const nxstring& name);
    // What a listing tells of each entry: its whole status, or only its kind (folder, regular
    // file, link or other; size and time left 0), which POSIX reads from the folder itself
    // without a look at each entry. Win32 always tells the whole status.
    enum class Detail { kStatus, kKind };
    // Every entry but "." and "..", in ListDirectory's order; links not followed. 0 or error code.
    int List(std::vector<DirectoryEntry>& entries, Detail detail = Detail::kStatus) const;
    // The status of the entry `name` (links not followed); `exists` false when it is gone.
    FileStatus Status(const nxstring& name) const;
    // Opens the file `name` of this folder as InputFile::Open does, but never through a
    // link; `status` is read from the opened file itself. 0 or error code.
    int OpenFile(const nxstring& name, InputFile& file, FileStatus& status) const;

private:
    struct State;   // the descriptor (POSIX) or the path (Win32)
    std::unique_ptr<State> state_;
};

// While it lives, InputFile::Open of exactly `path` on this thread opens the
// file `file` holds (POSIX: a duplicate of its descriptor, with its own read
// position and the size it was opened with; no path is looked up), so readers
// that open the scanned file by its path read that very file even when the path
// has been swapped for a link since. A file that is not open pins nothing. Pins
// nest (a member scanned within its archive's scan): every live pin of the thread
// holds, the innermost first. Win32: no effect.
class PinnedPath {
public:
    // What the pin guards. kWalkedFile: a file the walk opened, whose path may have been swapped
    // since; libraries and companions that take a path read it through PinnedOpenPath and
    // CopyFile too. kOpenedFile: a file opened by the path the host named, pinned so that the
    // readers need no second look-up; what takes a path goes by that path, as the host gave it.
    enum class Guard { kWalkedFile, kOpenedFile };

    PinnedPath(const nxstring& path, const InputFile& file, Guard guard = Guard::kWalkedFile);
    ~PinnedPath();
    PinnedPath(const PinnedPath&) = delete;
    PinnedPath& operator=(const PinnedPath&) = delete;

    // The innermost live pin of this thread for `path` (of either guard; a walked file's only
    // with kWalkedFile), or null (always on Win32).
    static const PinnedPath* Find(const nxstring& path, Guard guard = Guard::kOpenedFile);
    // The pinned descriptor and the size the file was opened with (Win32: -1).
    int descriptor() const;
    int64_t size() const;

private:
    const nxstring* path_ = nullptr;
    const InputFile* file_ = nullptr;
    Guard guard_ = Guard::kWalkedFile;
    const PinnedPath* outer_ = nullptr;   // the pin that was innermost before this one
};

// The path that a library of this process opens to read the walked file pinned for
// `path` on this thread (POSIX: /proc/self/fd/<n> of the walk's descriptor), or
// `path` itself when no walked file is pinned for it. Win32: always `path`.
nxstring PinnedOpenPath(const nxstring& path);

// ---- Folders of the system -------------------------------------------------

// The Windows folder with a trailing separator (POSIX: "/usr/").
nxstring WindowsFolder();
// The system folder without a trailing separator (POSIX: "/usr/bin").
nxstring SystemFolder();
// The full path of the running executable (the host process, not this library).
nxstring ExecutablePath();
// The running program's arguments after its name, as the engine's strings: on Windows read from
// the UTF-16 command line (`argv` holds them only in the ANSI code page), on POSIX `argv`'s bytes.
std::vector<nxstring> ProgramArguments(int argc, char** argv);
// The same arguments as the narrow file names a companion hands its C and C++ libraries: UTF-8
// on Windows (from the UTF-16 command line, so that a name outside the ANSI code page arrives
// whole), argv's bytes on POSIX.
std::vector<std::string> NarrowProgramArguments(int argc, char** argv);
// The engine path of such a narrow file name: from UTF-8 on Windows, from the bytes on POSIX.
nxstring PathFromNarrow(const std::string& name);
// The narrow file name of an engine path, as PathFromNarrow reads it back: UTF-8 on Windows (for the
// libraries a companion hands it to through a reader of its own), the bytes on POSIX.
std::string NarrowPath(const nxstring& path);
// The default base folder (Windows: drive root + "~NXFileTemp";
// POSIX: "/var/tmp/~NXFileTemp").
nxstring DefaultBaseFolder();
// The base folder used when the default one belongs to someone else: a folder
// only the current user can create (POSIX: "~NXFileTemp" in the user's home;
// Windows: in the user's temporary folder). Empty when there is none.
nxstring UserBaseFolder();
// The folder this library was loaded from, with a trailing separator.
nxstring LibraryFolder();

// ---- Time, threads, system -------------------------------------------------

uint32_t TickCount();          // milliseconds, wraps
void SleepMs(uint32_t ms);
uint32_t CurrentThreadId();
int ProcessorCount();          // at least 1
// The system's own text for an error code ("Permission denied"), for reports to people.
nxstring ErrorText(int error);

enum class ThreadPriority { Normal, Highest };

// A thread created suspended, then given its priority and resumed.
class Thread {
public:
    using Function = uint32_t (*)(void* argument);
    Thread() = default;
    ~Thread();  // closes the handle; never waits and never ends the thread
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // 0 on success (thread running, id() valid), else the system error code.
    int Start(Function function, void* argument, ThreadPriority priority);
    uint32_t id() const { return id_; }

private:
    intptr_t handle_ = 0;
    uint32_t id_ = 0;
};

// A pointer of each thread's own, handed to `release` when a thread that set
// it ends (Win32: fiber-local storage; POSIX: a thread key). Per-thread caches
// use it instead of thread_local objects with destructors, which the MinGW
// runtime runs on storage it has already freed.
class ThreadStorage {
public:
    using Release = void (*)(void* value);
    explicit ThreadStorage(Release release);
    ~ThreadStorage();
    ThreadStorage(const ThreadStorage&) = delete;
    ThreadStorage& operator=(const ThreadStorage&) = delete;

    // The value the calling thread set; null before. Where the system gave
    // no slot, nothing is kept and values set are never released.
    void* Get() const;
    void Set(void* value);

private:
    Release release_;
    uintptr_t slot_ = 0;
    bool valid_ = false;
};

// An event object: manual-reset (stays signalled until Reset) or auto-reset.
class Event {
public:
    explicit Event(bool manual_reset);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set();
    void Reset();
    // True when signalled within `timeout_ms` (kInfinite waits forever).
    bool Wait(uint32_t timeout_ms);
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform

}  // namespace norvex
