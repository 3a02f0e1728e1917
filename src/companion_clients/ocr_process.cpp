// The OCR companion's two generations: the supervised one-shot run, and the engine's own recognisers on channels of their own.
#include "companion_clients/ocr_process.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "companion_clients/process_func.h"
#include "log/log.h"
#include "protocol/ocr_channel.h"
#include "protocol/ocr_request.h"
#include "ocr/share_mem.h"
#include "platform/named_objects.h"
#include "platform/platform.h"
#include "text/convert.h"

namespace norvex {

NX_LOG_UNIT("TransOcrFile");

namespace {

constexpr const nxchar* kOcrProgram = NX("Pylith.dll");
constexpr uint32_t kOcr6TimeoutMs = 20000;
// Waits for an answer or a free recogniser are cut into slices, so that a stop query of the
// host, or a companion that ended, is noticed within one.
constexpr uint32_t kWaitSliceMs = 100;

// folder + separator (when missing) + generation folder + separator + "Pylith.dll".
nxstring ProgramPath(const nxstring& folder, const nxchar* generation) {
    nxstring path = folder;
    if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
    return path + generation + kPathSeparator + kOcrProgram;
}

// FNV-1a over the UTF-16 units.
uint64_t NameHash(const nxstring& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const nxchar unit : text) {
        hash ^= static_cast<uint16_t>(unit);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

int IsFileExistsW(const nxstring& path) {
    if (path.empty()) return 0;
    const platform::FileStatus status = platform::GetFileStatus(path);
    return status.exists && !status.is_directory ? 1 : 0;
}

int TransHwOcr6TextW(const nxstring& bitmap_path, const nxstring& folder, platform::ChildWatcher* children) {
    if (bitmap_path.empty() || folder.empty()) {
        NX_LOG(LOG_E, "TransHwOcr6TextW", NX("Invalid Parameter!\n"));
        return 0;
    }
    const nxstring program = ProgramPath(folder, NX("res"));
    if (IsFileExistsW(program) == 0) return 0;
    CommandLine command(program);
    command.AddPath(bitmap_path);
    uint32_t exception_code = 0;
    if (CreateDebugProcessW(command, kOcr6TimeoutMs, &exception_code, nullptr, children) == 0) {
        NX_LOG(LOG_E, "TransHwOcr6TextW", NX("CreateDebugProcess Failed!\n"));
    }
    return 1;
}

nxstring Ocr8ProgramPath(const nxstring& folder) { return ProgramPath(folder, NX("res8")); }

nxstring OcrChannelName(const nxstring& temp_root, int slot) {
    char name[48];
    std::snprintf(name, sizeof name, "NXOCR_%016llX_%d", static_cast<unsigned long long>(NameHash(temp_root)), slot);
    return AsciiToWide(name);
}

struct OcrRecognizers::Slot {
    std::unique_ptr<CShareMem> channel;
    platform::KeptChild companion;
    bool busy = false;
};

OcrRecognizers::OcrRecognizers() : slots_(new Slot[kCount]) {}

OcrRecognizers::~OcrRecognizers() { EndAll(); }

nxstring OcrRecognizers::ChannelName(int slot) const { return OcrChannelName(temp_root_, slot); }

void OcrRecognizers::Configure(const nxstring& program, const nxstring& temp_root) {
    EndAll();
    std::lock_guard<std::mutex> hold(lock_);
    program_ = program;
    temp_root_ = temp_root;
    // Opening a channel whose holders have all ended replaces its objects; closing it as their
    // last holder removes them, so nothing of an earlier engine on this root stays behind. One
    // look at the names first: on a fresh root there is nothing to open (3 ms saved).
    std::vector<nxstring> object_names;
    for (int index = 0; index < kCount; ++index) {
        if (slots_[index].busy) continue;
        for (const ChannelObject object : {ChannelObject::Event, ChannelObject::Mutex, ChannelObject::Mapping}) {
            object_names.push_back(ChannelObjectName(object, ChannelName(index)));
        }
    }
    if (!platform::NamedObjectsMayExist(object_names)) return;
    for (int index = 0; index < kCount; ++index) {
        if (slots_[index].busy) continue;
        CShareMem probe(ChannelName(index));
        probe.Open();
    }
}

int OcrRecognizers::FreeSlot() {
    int free_slot = -1;
    for (int index = 0; index < kCount; ++index) {
        Slot& slot = slots_[index];
        if (slot.busy) continue;
        if (slot.companion.Running()) return index;
        if (free_slot < 0) free_slot = index;
    }
    return free_slot;
}

bool OcrRecognizers::StartCompanion(Slot& slot, int index) {
    if (program_.empty() || IsFileExistsW(program_) == 0) {
        NX_LOG(LOG_E, "StartupOcr8Process", NX("IsFileExistsW Failed, FilePath=%ws.\n"), program_.c_str());
        return false;
    }
    // A fresh channel: what a companion that ended left in the ring is never served.
    slot.channel.reset();
    const nxstring channel_name = ChannelName(index);
    slot.channel.reset(FileMapOpen(channel_name));
    if (slot.channel == nullptr) return false;
    if (slot.companion.Start({program_, channel_name}) != 0) {
        NX_LOG(LOG_E, "StartupOcr8Process", NX("StartNewProcessExA Failed!\n"));
        slot.channel.reset();
        return false;
    }
    return true;
}

bool OcrRecognizers::CompanionRunning(Slot& slot) {
    std::lock_guard<std::mutex> hold(lock_);
    return slot.companion.Running();
}

void OcrRecognizers::Release(Slot& slot, bool keep_channel) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!keep_channel || !slot.companion.Running()) {
            slot.companion.End();
            slot.channel.reset();
        }
        slot.busy = false;
    }
    freed_.notify_one();
}

OcrRecognizers::Answer OcrRecognizers::Recognize(const nxstring& bitmap_path, const std::function<bool()>& stopped,
                                                 uint32_t timeout_ms) {
    Slot* slot = nullptr;
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (stopped()) return Answer::kStopped;
            const int index = FreeSlot();
            if (index >= 0) {
                slot = &slots_[index];
                if (!slot->companion.Running() && !StartCompanion(*slot, index)) return Answer::kUnavailable;
                slot->busy = true;
                break;
            }
            freed_.wait_for(hold, std::chrono::milliseconds(kWaitSliceMs));
        }
    }
    const std::vector<uint8_t> request = BuildOcrRequest(bitmap_path);
    slot->channel->Lock();
    const int written = slot->channel->Write(request.data(), static_cast<uint32_t>(request.size()));
    slot->channel->Unlock();
    if (written != 1) {
        Release(*slot, false);
        return Answer::kUnavailable;
    }
    // One writer per channel: the companion's signal answers this request. The status file is
    // still what counts, since a stop signals the event too.
    const nxstring status_file = bitmap_path + NX(".PST");
    const uint32_t start = platform::TickCount();
    Answer answer = Answer::kTimedOut;
    for (;;) {
        slot->channel->WaitEvent(kWaitSliceMs);
        if (platform::GetFileStatus(status_file).exists) {
            answer = Answer::kAnswered;
            break;
        }
        if (stopped()) {
            answer = Answer::kStopped;
            break;
        }
        if (!CompanionRunning(*slot)) {
            answer = Answer::kUnavailable;
            break;
        }
        if (platform::TickCount() - start >= timeout_ms) break;
    }
    // A companion still busy with a request it was given stays only when it answered.
    Release(*slot, answer == Answer::kAnswered);
    return answer;
}

void OcrRecognizers::Wake() {
    std::lock_guard<std::mutex> hold(lock_);
    for (int index = 0; index < kCount; ++index) {
        if (slots_[index].channel != nullptr) slots_[index].channel->SignalEvent();
    }
    freed_.notify_all();
}

void OcrRecognizers::EndAll() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (int index = 0; index < kCount; ++index) {
            Slot& slot = slots_[index];
            slot.companion.End();
            if (slot.busy) {
                if (slot.channel != nullptr) slot.channel->SignalEvent();
            } else {
                slot.channel.reset();
            }
        }
    }
    freed_.notify_all();
}

int OcrRecognizers::RunningCount() {
    std::lock_guard<std::mutex> hold(lock_);
    int running = 0;
    for (int index = 0; index < kCount; ++index) running += slots_[index].companion.Running() ? 1 : 0;
    return running;
}

}  // namespace norvex
