// The ring reader of the OCR channel, on the engine's own object names and layout (ocr/share_mem.h).
#include "channel_reader.h"

#include <cstring>

#include "ocr/share_mem.h"
#include "protocol/ocr_channel.h"

namespace norvex {

namespace {

// Takes messages out of a ring in shared memory that other processes write to. Open has to succeed
// before Take, as it sets view_, through which the ring's fields and data are reached. Take holds
// the mutex from reading the header to storing the new offsets, so a writer that also takes it
// sees a message either queued or gone. Finished is a separate step for the caller, once the
// request has been dealt with.
constexpr uint32_t kOpenLockMs = 2000;

}  // namespace

bool ChannelReader::Open(const nxstring& channel_name, std::string& error) {
    if (event_.OpenOrCreate(ChannelObjectName(ChannelObject::Event, channel_name), security_) != 0) {
        error = "the channel's event cannot be opened";
        return false;
    }
    if (mutex_.OpenOrCreate(ChannelObjectName(ChannelObject::Mutex, channel_name), security_) != 0) {
        error = "the channel's mutex cannot be opened";
        return false;
    }
    const platform::NamedMutex::LockResult locked = mutex_.Lock(kOpenLockMs);
    if (locked != platform::NamedMutex::LockResult::Acquired && locked != platform::NamedMutex::LockResult::Abandoned) {
        error = "the channel's mutex is held by another process";
        return false;
    }
    bool created = false;
    const bool mapped = memory_.OpenOrCreate(ChannelObjectName(ChannelObject::Mapping, channel_name), CShareMem::kMappingSize,
                                             security_, created) == 0 &&
                        memory_.Map() == 0;
    if (mapped) {
        view_ = static_cast<uint8_t*>(memory_.view());
        if (created) SetField(CShareMem::kCapacityField, CShareMem::kCapacity);
    }
    mutex_.Unlock();
    if (!mapped) error = "the channel's memory cannot be mapped";
    return mapped;
}

uint32_t ChannelReader::Field(uint32_t offset) const {
    // The copy avoids any demand on the alignment or type of the mapped bytes.
    uint32_t value;
    memcpy(&value, view_ + offset, sizeof value);
    return value;
}

void ChannelReader::SetField(uint32_t offset, uint32_t value) { memcpy(view_ + offset, &value, sizeof value); }

void ChannelReader::CopyOut(uint32_t offset, uint32_t count, uint32_t capacity, uint8_t* target) const {
    const uint8_t* data = view_ + CShareMem::kDataOffset;
    // The part up to the ring's end comes first, the rest from its start: with capacity 100,
    // offset 90 and count 25, 10 bytes and then 15. The offset must be below the capacity and the
    // count no larger than it.
    const uint32_t first = count < capacity - offset ? count : capacity - offset;
    memcpy(target, data + offset, first);
    memcpy(target + first, data, count - first);
}

bool ChannelReader::Take(uint32_t& kind, std::vector<uint8_t>& payload, bool& discarded) {
    discarded = false;
    const platform::NamedMutex::LockResult locked = mutex_.Lock();
    if (locked != platform::NamedMutex::LockResult::Acquired && locked != platform::NamedMutex::LockResult::Abandoned) {
        return false;
    }
    bool taken = false;
    const uint32_t capacity = Field(CShareMem::kCapacityField);
    const uint32_t read_offset = Field(CShareMem::kReadOffsetField);
    const uint32_t used = Field(CShareMem::kUsedField);
    // The fields are read once into locals and checked before use, since CopyOut does no range
    // checks of its own.
    const bool header_sound = capacity == CShareMem::kCapacity && read_offset < capacity && used <= capacity &&
                              Field(CShareMem::kWriteOffsetField) < capacity;
    if (!header_sound) {
        discarded = true;
    } else if (used >= CShareMem::kMessageHeaderSize) {
        uint8_t header[CShareMem::kMessageHeaderSize];
        CopyOut(read_offset, sizeof header, capacity, header);
        uint32_t length;
        // The kind is stored before the length is checked, so it means something only when Take
        // returns true.
        memcpy(&kind, header, sizeof kind);
        memcpy(&length, header + 4, sizeof length);
        if (length > used - CShareMem::kMessageHeaderSize) {
            discarded = true;   // a writer puts a whole message in under the mutex, never a part
        } else {
            payload.resize(length);
            const uint32_t start = (read_offset + CShareMem::kMessageHeaderSize) % capacity;
            if (length != 0) CopyOut(start, length, capacity, payload.data());
            const uint32_t total = CShareMem::kMessageHeaderSize + length;
            // The sum is taken in 64 bits before it wraps: capacity 100, offset 90 and a total of
            // 25 give a new offset of 15.
            SetField(CShareMem::kReadOffsetField, static_cast<uint32_t>((uint64_t{read_offset} + total) % capacity));
            SetField(CShareMem::kUsedField, used - total);
            taken = true;
        }
    }
    if (discarded) {
        // The ring restarts empty at the writer's position with the engine's capacity.
        SetField(CShareMem::kCapacityField, CShareMem::kCapacity);
        // The write offset may itself be out of range, so it is brought inside the ring before the
        // read offset is set equal to it.
        const uint32_t write_offset = Field(CShareMem::kWriteOffsetField) % CShareMem::kCapacity;
        SetField(CShareMem::kWriteOffsetField, write_offset);
        SetField(CShareMem::kReadOffsetField, write_offset);
        SetField(CShareMem::kUsedField, 0);
    }
    mutex_.Unlock();
    return taken;
}

void ChannelReader::Finished() { event_.Set(); }

}  // namespace norvex
