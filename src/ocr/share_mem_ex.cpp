// FileMapOpen: creates and opens the engine's shared memory channel.
#include <new>

#include "log/log.h"
#include "ocr/share_mem.h"

namespace norvex {

NX_LOG_UNIT("ShareMemEx");

CShareMem* FileMapOpen(const nxstring& channel_name) {
    CShareMem* channel = new (std::nothrow) CShareMem(channel_name);
    if (channel == nullptr) return nullptr;
    if (channel->Open() == 0) {
        NX_LOG(LOG_F, "FileMapOpen", NX("Open Failed!\n"));
        delete channel;
        return nullptr;
    }
    return channel;
}

}  // namespace norvex
