// The reading side of the shared memory channel, for the channel tests: takes messages out, dumps the memory, dies holding the mutex.
//
//   nx_channel_reader CHANNEL take OUT COUNT   take COUNT messages out of the ring under the mutex (they
//                                              may wrap), append each to OUT as kind, length, payload,
//                                              and signal the event once per message
//   nx_channel_reader CHANNEL dump OUT         copy the whole shared memory to OUT under the mutex
//   nx_channel_reader CHANNEL die-holding      take the mutex and exit without releasing it
//   nx_channel_reader CHANNEL engine OUT       open and close the channel as an engine does; OUT gets "1"/"0"
//   nx_channel_reader CHANNEL vanish           open the channel, queue one message and exit without closing
//   nx_channel_reader CHANNEL small-space OUT  open the channel with almost no address space left and
//                                              write the log strings it produced to OUT
//   nx_channel_reader CHANNEL race GO DONE RELEASE
//                                              once the file GO exists, open the channel as an engine
//                                              does, queue DONE as a message, create DONE, and close
//                                              the channel once the file RELEASE exists
//
// CHANNEL replaces the production channel name, as the tests do for themselves.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ocr/share_mem.h"
#include "protocol/ocr_channel.h"
#include "platform/platform.h"
#include "support/channel_ring.h"
#include "text/convert.h"
#include "write_whole.h"

using namespace norvex;

namespace {

int Take(ChannelRing& channel, const std::string& out, int count) {
    std::string record;
    int taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken < count) {
        int finished = 0;
        channel.mutex.Lock();
        const uint32_t capacity = channel.Field(CShareMem::kCapacityField);
        while (taken + finished < count && channel.Field(CShareMem::kUsedField) >= CShareMem::kMessageHeaderSize) {
            const uint32_t read_offset = channel.Field(CShareMem::kReadOffsetField);
            uint8_t header[CShareMem::kMessageHeaderSize];
            channel.CopyOut(read_offset, sizeof header, header);
            uint32_t length;
            memcpy(&length, header + 4, sizeof length);
            const uint32_t total = CShareMem::kMessageHeaderSize + length;
            if (channel.Field(CShareMem::kUsedField) < total) break;
            std::vector<uint8_t> payload(length);
            channel.CopyOut(read_offset + CShareMem::kMessageHeaderSize, length, payload.data());
            channel.SetField(CShareMem::kReadOffsetField,
                             static_cast<uint32_t>((uint64_t{read_offset} + total) % capacity));
            channel.SetField(CShareMem::kUsedField, channel.Field(CShareMem::kUsedField) - total);
            record.append(reinterpret_cast<const char*>(header), sizeof header);
            record.append(payload.begin(), payload.end());
            ++finished;
        }
        channel.mutex.Unlock();
        for (int i = 0; i < finished; ++i) channel.event.Set();
        taken += finished;
        if (taken < count) {
            if (std::chrono::steady_clock::now() > deadline) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    WriteWhole(out, record);
    return 0;
}

int Dump(ChannelRing& channel, const std::string& out) {
    channel.mutex.Lock();
    const std::string image(reinterpret_cast<const char*>(channel.view), CShareMem::kMappingSize);
    channel.mutex.Unlock();
    WriteWhole(out, image);
    return 0;
}

// Leaves about 512 KiB of address space: less than the channel's mapping needs.
bool LimitAddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 7, "VmSize:") != 0) continue;
        const rlim_t size = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
        const rlimit limit{size + 512 * 1024, size + 512 * 1024};
        return setrlimit(RLIMIT_AS, &limit) == 0;
    }
    return false;
}

int OpenInSmallSpace(const std::string& out) {
    std::string log;
    log.reserve(4096);
    platform::SetDebugSinkForTesting([&log](const nxchar* text) { log += WideToUtf8(text) + "\n"; });
    if (!LimitAddressSpace()) return 1;
    CShareMem* channel = FileMapOpen();
    if (channel != nullptr) {
        channel->Close();
        delete channel;
    }
    platform::SetDebugSinkForTesting(nullptr);
    WriteWhole(out, log);
    return 0;
}

// Polls for `path` every 100 microseconds for up to a minute.
bool AwaitPath(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

int OpenInRace(const std::string& go, const std::string& done, const std::string& release) {
    if (!AwaitPath(go)) return 1;
    CShareMem* channel = FileMapOpen();
    if (channel == nullptr) return 1;
    channel->Lock();
    const int written = channel->Write(done.data(), static_cast<uint32_t>(done.size()));
    channel->Unlock();
    WriteWhole(done, std::to_string(written));
    const bool released = AwaitPath(release);
    channel->Close();
    delete channel;
    return released ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    SetChannelNameForTesting(Utf8ToWide(argv[1]));
    const std::string mode = argv[2];
    if (mode == "engine" && argc == 4) {
        CShareMem* channel = FileMapOpen();
        WriteWhole(argv[3], channel != nullptr ? "1" : "0");
        if (channel != nullptr) {
            channel->Close();
            delete channel;
        }
        return 0;
    }
    if (mode == "vanish") {
        CShareMem* channel = FileMapOpen();
        if (channel == nullptr) return 1;
        channel->Lock();
        channel->Write("left behind", 11);
        channel->Unlock();
        _exit(0);  // no Close: the objects lose their last holder with the process
    }
    if (mode == "small-space" && argc == 4) return OpenInSmallSpace(argv[3]);
    if (mode == "race" && argc == 6) return OpenInRace(argv[3], argv[4], argv[5]);

    ChannelRing channel;
    if (!channel.Open()) return 1;
    if (mode == "take" && argc == 5) return Take(channel, argv[3], atoi(argv[4]));
    if (mode == "dump" && argc == 4) return Dump(channel, argv[3]);
    if (mode == "die-holding") {
        channel.mutex.Lock();
        _exit(0);
    }
    return 2;
}
