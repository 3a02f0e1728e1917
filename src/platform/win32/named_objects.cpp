// Win32 machine-wide named objects: Global\ mutex, auto-reset event and paging-file mapping with owner-only security.
#include <windows.h>

#include "platform/named_objects.h"
#include "platform/win32/security.h"

namespace norvex {

namespace platform {
namespace {

nxstring GlobalName(const nxstring& name) { return L"Global\\" + name; }

// The result is null until a descriptor has been built, and the Create calls take null as the
// default security of the caller's token. BuildOwnerOnly therefore has to succeed first if the
// object is to be owner-only.
SECURITY_ATTRIBUTES* AttributesOf(const ObjectSecurity& security) {
    return static_cast<SECURITY_ATTRIBUTES*>(security.native());
}

// Clearing the handle makes a repeated Close harmless and is what turns IsOpen false.
void CloseIfOpen(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// Size of the section behind a mapping handle, read through a whole-view map.
SIZE_T SectionSize(HANDLE mapping) {
    // A length of zero maps everything from offset 0 to the end of the section, so the region
    // found below spans all of it.
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) return 0;
    MEMORY_BASIC_INFORMATION info{};
    // RegionSize counts whole pages: with 4096-byte pages, a section created with 100 bytes
    // reports 4096. A failed query gives 0, as a failed map does.
    const SIZE_T size = VirtualQuery(view, &info, sizeof info) ? info.RegionSize : 0;
    UnmapViewOfFile(view);
    return size;
}

}  // namespace

// ---- ObjectSecurity ----------------------------------------------------------

struct ObjectSecurity::State {
    win32::OwnerOnlySecurity security;
};

ObjectSecurity::ObjectSecurity() : state_(new State) {}
ObjectSecurity::~ObjectSecurity() = default;

int ObjectSecurity::BuildOwnerOnly(uint32_t access_mask, SecurityStep& failed_step) {
    return static_cast<int>(state_->security.Build(access_mask, 0, failed_step));
}

bool ObjectSecurity::built() const { return state_->security.built(); }

// The pointer is borrowed from the state; the next BuildOwnerOnly or the destructor invalidates
// what it points to.
void* ObjectSecurity::native() const { return state_->security.attributes(); }

// ---- NamedMutex --------------------------------------------------------------

struct NamedMutex::State {
    HANDLE handle = nullptr;
};

NamedMutex::NamedMutex() : state_(new State) {}
NamedMutex::~NamedMutex() { Close(); }

// Any earlier mutex is closed first, so a failure leaves this object closed. An existing mutex
// keeps its own security; `security` counts only when the mutex is created here.
int NamedMutex::OpenOrCreate(const nxstring& name, const ObjectSecurity& security) {
    Close();
    const nxstring full = GlobalName(name);
    HANDLE handle = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, full.c_str());
    // If another process creates the mutex after the open failed, this call opens that one. FALSE
    // means the caller does not own it yet and still has to Lock.
    if (handle == nullptr) handle = CreateMutexW(AttributesOf(security), FALSE, full.c_str());
    if (handle == nullptr) return static_cast<int>(GetLastError());
    state_->handle = handle;
    return 0;
}

bool NamedMutex::IsOpen() const { return state_->handle != nullptr; }

// Abandoned also gives the caller ownership, so it needs an Unlock just as Acquired does. It tells
// that the previous owner's thread ended without releasing, so the guarded data may be half
// changed.
NamedMutex::LockResult NamedMutex::Lock(uint32_t timeout_ms) {
    if (!IsOpen()) return LockResult::Failed;
    switch (WaitForSingleObject(state_->handle, timeout_ms == kWaitForever ? INFINITE : timeout_ms)) {
        case WAIT_OBJECT_0: return LockResult::Acquired;
        case WAIT_ABANDONED: return LockResult::Abandoned;
        case WAIT_TIMEOUT: return LockResult::TimedOut;
        default: return LockResult::Failed;
    }
}

// Windows lets only the thread that holds the mutex release it, so Unlock belongs on the thread
// that called Lock.
void NamedMutex::Unlock() {
    if (IsOpen()) ReleaseMutex(state_->handle);
}

void NamedMutex::Close() { CloseIfOpen(state_->handle); }

// ---- NamedEvent --------------------------------------------------------------

struct NamedEvent::State {
    HANDLE handle = nullptr;
};

NamedEvent::NamedEvent() : state_(new State) {}
NamedEvent::~NamedEvent() { Close(); }

int NamedEvent::OpenOrCreate(const nxstring& name, const ObjectSecurity& security) {
    Close();
    const nxstring full = GlobalName(name);
    HANDLE handle = OpenEventW(EVENT_ALL_ACCESS, FALSE, full.c_str());
    // The two FALSE values mean auto-reset and initially unsignalled: one Set lets one waiter
    // through, and several Sets before a Wait count as one.
    if (handle == nullptr) handle = CreateEventW(AttributesOf(security), FALSE, FALSE, full.c_str());
    if (handle == nullptr) return static_cast<int>(GetLastError());
    state_->handle = handle;
    return 0;
}

bool NamedEvent::IsOpen() const { return state_->handle != nullptr; }

void NamedEvent::Set() {
    if (IsOpen()) SetEvent(state_->handle);
}

// A successful wait consumes the signal. False covers a timeout, a failed wait and an event that
// is not open.
bool NamedEvent::Wait(uint32_t timeout_ms) {
    return IsOpen() && WaitForSingleObject(state_->handle, timeout_ms) == WAIT_OBJECT_0;
}

void NamedEvent::Close() { CloseIfOpen(state_->handle); }

// ---- SharedMemory ------------------------------------------------------------

struct SharedMemory::State {
    HANDLE mapping = nullptr;
    size_t size = 0;
    void* view = nullptr;
};

SharedMemory::SharedMemory() : state_(new State) {}
SharedMemory::~SharedMemory() { Close(); }

// `created` turns true only when this call made the section, whose bytes are then still zero. On
// failure the object stays closed and nothing is mapped; on success Map must still be called.
int SharedMemory::OpenOrCreate(const nxstring& name, size_t size, const ObjectSecurity& security,
                               bool& created) {
    Close();
    created = false;
    const nxstring full = GlobalName(name);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, full.c_str());
    if (mapping == nullptr) {
        // Backed by the paging file, which hands out zeroed pages.
        SetLastError(0);
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, AttributesOf(security), PAGE_READWRITE,
                                     0, static_cast<DWORD>(size), full.c_str());
        if (mapping == nullptr) return static_cast<int>(GetLastError());
        // Someone may have created it between the two calls: then it was opened.
        created = GetLastError() != ERROR_ALREADY_EXISTS;
    }
    // An existing section keeps the size it was created with, so a smaller one is refused here,
    // before Map asks for `size` bytes of it. A larger one is accepted.
    if (!created && SectionSize(mapping) < size) {
        CloseHandle(mapping);
        return ERROR_INVALID_DATA;
    }
    state_->mapping = mapping;
    state_->size = size;
    return 0;
}

bool SharedMemory::IsOpen() const { return state_->mapping != nullptr; }

// Calling it again while mapped succeeds and keeps the same view, so pointers already handed out
// stay valid.
int SharedMemory::Map() {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    if (state_->view) return 0;
    state_->view = MapViewOfFile(state_->mapping, FILE_MAP_ALL_ACCESS, 0, 0, state_->size);
    return state_->view ? 0 : static_cast<int>(GetLastError());
}

void* SharedMemory::view() const { return state_->view; }

// The mapping handle stays open, so Map can be called again afterwards.
void SharedMemory::Unmap() {
    if (state_->view) UnmapViewOfFile(state_->view);
    state_->view = nullptr;
}

// The view goes first because a mapped view keeps the section alive even after its handle is
// closed.
void SharedMemory::Close() {
    Unmap();
    CloseIfOpen(state_->mapping);
    state_->size = 0;
}

bool NamedObjectsMayExist(const std::vector<nxstring>& /*names*/) { return true; }

}  // namespace platform

}  // namespace norvex
