// ChannelRing: the shared memory channel's three objects opened directly, as its reader does, with ring access helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "ocr/share_mem.h"
#include "protocol/ocr_channel.h"
#include "platform/named_objects.h"

namespace norvex {

struct ChannelRing {
    platform::ObjectSecurity security;
    platform::NamedEvent event;
    platform::NamedMutex mutex;
    platform::SharedMemory memory;
    uint8_t* view = nullptr;

    // Opens (or creates) the objects of the channel name in use; false on any failure.
    bool Open() {
        bool created = false;
        if (event.OpenOrCreate(ChannelObjectName(ChannelObject::Event), security) != 0) return false;
        if (mutex.OpenOrCreate(ChannelObjectName(ChannelObject::Mutex), security) != 0) return false;
        if (memory.OpenOrCreate(ChannelObjectName(ChannelObject::Mapping), CShareMem::kMappingSize, security,
                                created) != 0 ||
            memory.Map() != 0) {
            return false;
        }
        view = static_cast<uint8_t*>(memory.view());
        return true;
    }
    uint32_t Field(uint32_t offset) const {
        uint32_t value;
        memcpy(&value, view + offset, sizeof value);
        return value;
    }
    void SetField(uint32_t offset, uint32_t value) { memcpy(view + offset, &value, sizeof value); }
    uint8_t* data() const { return view + CShareMem::kDataOffset; }
    // Copies `count` ring bytes starting at `offset`, wrapping at the capacity.
    void CopyOut(uint32_t offset, uint32_t count, uint8_t* target) const {
        const uint32_t capacity = Field(CShareMem::kCapacityField);
        for (uint32_t i = 0; i < count; ++i) target[i] = data()[(uint64_t{offset} + i) % capacity];
    }
};

}  // namespace norvex
