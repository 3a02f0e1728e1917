// The reading side of the OCR channel: the engine's three named objects, messages taken out of the ring under the mutex, one signal per finished request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/nxstring.h"
#include "platform/named_objects.h"

namespace norvex {

class ChannelReader {
public:
    // Opens the event, mutex and memory of the channel `channel_name` (empty: the channel name
    // in use), or creates them with the ring header the engine writes (the mutex held while the
    // memory is made); false with `error`.
    bool Open(const nxstring& channel_name, std::string& error);
    // Takes the next whole message out of the ring, which it may wrap; false when none is
    // queued. A ring header that no writer could have left (offsets or counts out of range, a
    // message longer than what is queued) is emptied, so that the reader never stalls on it;
    // `discarded` tells.
    bool Take(uint32_t& kind, std::vector<uint8_t>& payload, bool& discarded);
    // Signals the event once: one request is finished.
    void Finished();

private:
    uint32_t Field(uint32_t offset) const;
    void SetField(uint32_t offset, uint32_t value);
    void CopyOut(uint32_t offset, uint32_t count, uint32_t capacity, uint8_t* target) const;

    platform::ObjectSecurity security_;
    platform::NamedEvent event_;
    platform::NamedMutex mutex_;
    platform::SharedMemory memory_;
    uint8_t* view_ = nullptr;
};

}  // namespace norvex
