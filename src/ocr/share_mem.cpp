// CShareMem: opening the channel's objects, the ring write and the channel's lock and event.
#include "ocr/share_mem.h"

#include <cstring>

#include "log/log.h"
#include "protocol/ocr_channel.h"

namespace norvex {

NX_LOG_UNIT("ShareMem");

namespace {

// Access rights each object's security grants (the Windows "all access" masks).
constexpr uint32_t kEventAllAccess = 0x1F0003;
constexpr uint32_t kMutexAllAccess = 0x1F0001;
constexpr uint32_t kFileMapAllAccess = 0xF001F;

// Opening and closing wait this long for the mutex: a process that keeps it
// longer makes the channel unavailable instead of blocking the caller forever.
constexpr uint32_t kOpenCloseLockMs = 2000;

nxstring& ChannelNameOverride() {
    static nxstring name;
    return name;
}

}  // namespace

nxstring ChannelObjectName(ChannelObject object, const nxstring& channel_name) {
    const nxstring& override_name = ChannelNameOverride();
    const nxstring channel = !channel_name.empty()  ? channel_name
                             : override_name.empty() ? nxstring(kChannelName)
                                                     : override_name;
    switch (object) {
        case ChannelObject::Event: return NX("EVENT_") + channel;
        case ChannelObject::Mutex: return NX("MUTEX_") + channel;
        case ChannelObject::Mapping: break;
    }
    return NX("FILEMAP_") + channel;
}

void SetChannelNameForTesting(const nxstring& channel_name) { ChannelNameOverride() = channel_name; }

CShareMem::CShareMem(const nxstring& channel_name) : channel_name_(channel_name) {
    // A failed build leaves that object with the platform's default security.
    SetLocalSecurity(event_security_, kEventAllAccess);
    SetLocalSecurity(mutex_security_, kMutexAllAccess);
    SetLocalSecurity(mapping_security_, kFileMapAllAccess);
}

CShareMem::~CShareMem() {
    Close();
    mutex_.Close();
}

int CShareMem::Open() {
    if (!event_.IsOpen()) {
        const int error = event_.OpenOrCreate(ChannelObjectName(ChannelObject::Event, channel_name_), event_security_);
        if (error != 0) {
            NX_LOG(LOG_E, "CShareMem::Open", NX("CreateEvent Failed, Error %d.\n"), error);
            return 0;
        }
    }
    if (!mutex_.IsOpen()) {
        const int error = mutex_.OpenOrCreate(ChannelObjectName(ChannelObject::Mutex, channel_name_), mutex_security_);
        if (error != 0) {
            NX_LOG(LOG_E, "CShareMem::Open", NX("CreateMutex Failed, Error %d.\n"), error);
            return 0;
        }
    }
    // Creating and first initialising the memory happens under the mutex, so
    // no other opener or the reader ever sees a ring without its header.
    const platform::NamedMutex::LockResult locked = mutex_.Lock(kOpenCloseLockMs);
    if (locked == platform::NamedMutex::LockResult::TimedOut) {
        NX_LOG(LOG_E, "CShareMem::Open", NX("WaitForSingleObject(Mutex) Timed Out, channel unavailable.\n"));
        return 0;
    }
    const bool owned = locked != platform::NamedMutex::LockResult::Failed;
    const int result = OpenMapping();
    if (owned) mutex_.Unlock();
    if (result == 1) {
        capacity_ = kCapacity;
        open_ = 1;
    }
    return result;
}

int CShareMem::OpenMapping() {
    bool created = false;
    if (!mapping_.IsOpen()) {
        const int error = mapping_.OpenOrCreate(ChannelObjectName(ChannelObject::Mapping, channel_name_), kMappingSize,
                                                mapping_security_, created);
        if (error != 0) {
            NX_LOG(LOG_E, "CShareMem::Open", NX("CreateFileMapping Failed, Error %d.\n"), error);
            return 0;
        }
    }
    if (view_ != nullptr) return 1;
    const int error = mapping_.Map();
    if (error != 0) {
        NX_LOG(LOG_E, "CShareMem::Open", NX("MapViewOfFile Failed, Error %d.\n"), error);
        return 0;
    }
    view_ = static_cast<uint8_t*>(mapping_.view());
    if (created) {  // memory that another process made is left exactly as found
        memset(view_, 0, kMappingSize);
        SetField(kCapacityField, kCapacity);
    }
    return 1;
}

void CShareMem::Close() {
    open_ = 0;
    capacity_ = 0;
    // Not owned after the bounded wait: this process's handles are closed all the same.
    const platform::NamedMutex::LockResult locked = mutex_.Lock(kOpenCloseLockMs);
    const bool owned = locked == platform::NamedMutex::LockResult::Acquired ||
                       locked == platform::NamedMutex::LockResult::Abandoned;
    event_.Close();
    mapping_.Close();
    view_ = nullptr;
    if (owned) mutex_.Unlock();
}

int CShareMem::Lock() { return mutex_.Lock() == platform::NamedMutex::LockResult::Acquired ? 1 : 0; }

void CShareMem::Unlock() { mutex_.Unlock(); }

void CShareMem::WaitEvent(uint32_t milliseconds) { (void)event_.Wait(milliseconds); }

void CShareMem::SignalEvent() { event_.Set(); }

// Header fields are little-endian 32-bit words, the byte order of every target.
uint32_t CShareMem::Field(uint32_t offset) const {
    uint32_t value;
    memcpy(&value, view_ + offset, sizeof value);
    return value;
}

void CShareMem::SetField(uint32_t offset, uint32_t value) { memcpy(view_ + offset, &value, sizeof value); }

int CShareMem::Write(const void* payload, uint32_t length) {
    if (open_ == 0 || view_ == nullptr) return 0;
    if (payload == nullptr && length != 0) return 0;  // a header without its payload would break the ring
    // The header is written by other processes too: it is read once, checked,
    // and only the checked values place bytes, so no write leaves the mapping
    // even when the header changes meanwhile.
    Ring ring{Field(kCapacityField), Field(kWriteOffsetField), Field(kUsedField)};
    if (ring.capacity == 0 || ring.capacity > kMappingSize - kDataOffset || ring.write_offset >= ring.capacity ||
        ring.used > ring.capacity) {
        return 0;
    }
    if (uint64_t{ring.used} + length + kMessageHeaderSize > ring.capacity) return 0;

    uint8_t header[kMessageHeaderSize] = {};  // kind 0, then the payload length
    memcpy(header + 4, &length, sizeof length);
    RingWrite(ring, header, kMessageHeaderSize);
    if (open_ != 0) RingWrite(ring, static_cast<const uint8_t*>(payload), length);
    return 1;
}

bool CShareMem::RingWrite(Ring& ring, const uint8_t* source, uint32_t count) {
    if (source == nullptr || count == 0) return true;
    if (uint64_t{ring.used} + count > ring.capacity) return false;
    uint8_t* data = view_ + kDataOffset;
    if (uint64_t{ring.write_offset} + count > ring.capacity) {
        const uint32_t first = ring.capacity - ring.write_offset;
        memcpy(data + ring.write_offset, source, first);
        memcpy(data, source + first, count - first);
        ring.write_offset = count - first;
    } else {
        memcpy(data + ring.write_offset, source, count);
        ring.write_offset = ring.write_offset + count == ring.capacity ? 0 : ring.write_offset + count;
    }
    ring.used += count;
    SetField(kWriteOffsetField, ring.write_offset);
    SetField(kUsedField, ring.used);
    return true;
}

}  // namespace norvex
