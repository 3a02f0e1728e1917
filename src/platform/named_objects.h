// Machine-wide named objects shared between processes: a mutex, an auto-reset event and a block of shared memory.
//
// Names are given without namespace (e.g. "MUTEX_OCRCTRL_MEMORY_FILE_NAME");
// each implementation places them in its machine-wide namespace (Win32:
// "Global\" + name; POSIX: "/" + name, i.e. /dev/shm/<name> for the mutex and
// the memory and /dev/shm/sem.<name> for the event's semaphore).
//
// Lifetime follows the Windows kernel-object rule on every platform: an object
// exists while any process holds it open; when the last holder closes it or
// dies, the name is gone and the next opener creates a fresh object.
// Every object is created accessible to the current user only (POSIX mode
// 0600, whatever the umask; Win32 the access list of ObjectSecurity). POSIX
// joins only objects the current user owns: one of that name made by another
// user is refused with EACCES, whatever its mode. Errors are
// the system's own codes (errno / GetLastError()); 0 means success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

namespace platform {

// The step of building a security descriptor that failed (Win32 only; the
// POSIX build never fails since the owner-only mode is set at creation).
enum class SecurityStep {
    AllocateSid,            // AllocateAndInitializeSid
    BuildAccessList,        // SetEntriesInAcl
    AllocateDescriptor,     // LocalAlloc
    InitializeDescriptor,   // InitializeSecurityDescriptor
    SetAccessList,          // SetSecurityDescriptorDacl
};

// The security a named object is created with. An unbuilt one means the
// platform's default for new objects (POSIX: still owner-only, mode 0600).
class ObjectSecurity {
public:
    ObjectSecurity();
    ~ObjectSecurity();
    ObjectSecurity(const ObjectSecurity&) = delete;
    ObjectSecurity& operator=(const ObjectSecurity&) = delete;

    // Builds a descriptor that grants `access_mask` to the current user only
    // (Win32: the owner, SYSTEM and Administrators). 0 on success; otherwise
    // the error code, `failed_step` says which step failed and the object stays
    // unbuilt.
    int BuildOwnerOnly(uint32_t access_mask, SecurityStep& failed_step);
    bool built() const;
    // The platform's record (Win32: SECURITY_ATTRIBUTES*), null when unbuilt.
    void* native() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A machine-wide mutex owned by one thread at a time. When its owner dies
// while holding it, the next Lock gets it with the result Abandoned.
class NamedMutex {
public:
    enum class LockResult { Acquired, Abandoned, TimedOut, Failed };
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

    NamedMutex();
    ~NamedMutex();  // Close()
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens the existing mutex of that name, or creates it not owned.
    // 0 or the error code (the object then stays closed).
    int OpenOrCreate(const nxstring& name, const ObjectSecurity& security);
    bool IsOpen() const;
    // Waits at most `timeout_ms` (kWaitForever: without limit). Acquired or
    // Abandoned: the caller owns the mutex and must Unlock it. TimedOut (another
    // owner kept it) or Failed (also when not open): not owned.
    LockResult Lock(uint32_t timeout_ms = kWaitForever);
    void Unlock();
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A machine-wide auto-reset event: Set signals it (a signalled event stays
// signalled once, never counting further), one Wait consumes the signal.
class NamedEvent {
public:
    NamedEvent();
    ~NamedEvent();  // Close()
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Opens the existing event of that name, or creates it not signalled.
    // 0 or the error code (the object then stays closed).
    int OpenOrCreate(const nxstring& name, const ObjectSecurity& security);
    bool IsOpen() const;
    void Set();
    // True when the event was signalled within `timeout_ms` (0xFFFFFFFF: no
    // limit); false on time-out or when not open.
    bool Wait(uint32_t timeout_ms);
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A machine-wide block of read-write shared memory.
class SharedMemory {
public:
    SharedMemory();
    ~SharedMemory();  // Close()
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the existing memory of that name, or creates it `size` bytes long
    // and zero-filled; `created` tells which happened. An existing block
    // shorter than `size` is refused. 0 or the error code.
    int OpenOrCreate(const nxstring& name, size_t size, const ObjectSecurity& security, bool& created);
    bool IsOpen() const;
    // Maps the first `size` bytes (as given to OpenOrCreate) read-write.
    // 0 or the error code; view() is then valid until Unmap or Close.
    int Map();
    void* view() const;
    void Unmap();
    void Close();  // unmaps first

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether an object of one of `names` (mutex, event or memory) may be there, held or left by a
// process that ended, or a half-made one of a creation cut short. POSIX reads the /dev/shm
// listing once, so a caller can leave unopened what is not there; Win32 cannot list its
// objects and answers true.
bool NamedObjectsMayExist(const std::vector<nxstring>& names);

}  // namespace platform

}  // namespace norvex
