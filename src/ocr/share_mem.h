// CShareMem, the writing side of the named shared memory channel to the OCR companion.
//
// Three machine-wide objects named after the channel: an auto-reset event the
// reader signals when it has finished a request, a mutex guarding the memory,
// and 0x101000 bytes of shared memory holding a ring of messages:
//   offset 0  read offset (the reader's; the writer never touches it)
//   offset 4  write offset, always below the capacity
//   offset 8  capacity of the data area, 0x100000
//   offset 12 used bytes, written and not yet taken out
//   offset 16 data area; each message is {kind 0, payload length L} as two
//             32-bit little-endian words, then L payload bytes, and may wrap
//             around the end of the data area at any byte.
#pragma once

#include <cstdint>

#include "base/nxstring.h"
#include "platform/named_objects.h"

namespace norvex {

class CShareMem {
public:
    static constexpr uint32_t kMappingSize = 0x101000;
    static constexpr uint32_t kCapacity = 0x100000;
    static constexpr uint32_t kReadOffsetField = 0;
    static constexpr uint32_t kWriteOffsetField = 4;
    static constexpr uint32_t kCapacityField = 8;
    static constexpr uint32_t kUsedField = 12;
    static constexpr uint32_t kDataOffset = 16;
    static constexpr uint32_t kMessageHeaderSize = 8;

    // Builds the security of the three objects of the channel `channel_name` (empty: the
    // channel name in use); opens nothing.
    explicit CShareMem(const nxstring& channel_name = nxstring());
    // Close(), then closes the mutex.
    virtual ~CShareMem();
    CShareMem(const CShareMem&) = delete;
    CShareMem& operator=(const CShareMem&) = delete;

    // Opens or creates the event, the mutex and the memory and maps it; the
    // creator of the memory zeroes it and writes the empty ring header. Objects
    // already held are reused. The mutex is waited for at most 2 s. 1 on
    // success, 0 on failure (logged).
    int Open();
    // Closes the event and the memory under the mutex (waited for at most 2 s);
    // the mutex stays open.
    void Close();
    // Waits for the mutex without limit: 1 when acquired normally, 0 otherwise
    // (also when its previous owner died holding it; the caller then owns it).
    int Lock();
    void Unlock();
    // Appends one message with `length` payload bytes; the caller holds the
    // mutex. 1 when written; 0 when the channel is not open, the ring lacks
    // room (nothing is written) or the ring header is not a valid one.
    int Write(const void* payload, uint32_t length);
    // Waits at most `milliseconds` for the reader's (or a scan stop's) signal.
    void WaitEvent(uint32_t milliseconds);
    // Signals the event once, waking a writer waiting in WaitEvent.
    void SignalEvent();

    bool IsOpen() const { return open_ != 0; }
    uint32_t capacity() const { return capacity_; }

private:
    // The ring header fields a write works with, read once from the memory.
    struct Ring {
        uint32_t capacity;
        uint32_t write_offset;
        uint32_t used;
    };

    int OpenMapping();
    // Appends `count` bytes at the write offset, wrapping at the capacity, and
    // stores the new write offset and used count; false when they do not fit.
    bool RingWrite(Ring& ring, const uint8_t* source, uint32_t count);
    uint32_t Field(uint32_t offset) const;
    void SetField(uint32_t offset, uint32_t value);

    const nxstring channel_name_;
    uint32_t capacity_ = 0;
    int open_ = 0;
    platform::NamedMutex mutex_;
    platform::SharedMemory mapping_;
    uint8_t* view_ = nullptr;
    platform::NamedEvent event_;
    platform::ObjectSecurity event_security_;
    platform::ObjectSecurity mutex_security_;
    platform::ObjectSecurity mapping_security_;
};

// Creates and opens the channel `channel_name` (empty: the channel name in use); null after
// "Open Failed!\n" when it cannot be opened. The caller owns the object (Close, then delete).
CShareMem* FileMapOpen(const nxstring& channel_name = nxstring());

// Builds owner-only security granting `access_mask` into `security`. 1 on
// success; 0 after logging the failed step, `security` left unbuilt.
int SetLocalSecurity(platform::ObjectSecurity& security, uint32_t access_mask);

}  // namespace norvex
