// The OCR companion "Pylith.dll": generation 6's supervised one-shot run, and the engine's own generation-8 recognisers.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/nxstring.h"
#include "platform/process.h"

namespace norvex {

class CShareMem;

// One supervised run of "res/Pylith.dll" below `folder` on the bitmap (time-out 20 s): 1 whenever
// the program was found (a run that timed out or crashed included), 0 when an argument is empty
// ("Invalid Parameter!") or the program is missing.
// `children`, when given, is told of the run (platform::ChildWatcher).
int TransHwOcr6TextW(const nxstring& bitmap_path, const nxstring& folder, platform::ChildWatcher* children = nullptr);

// "res8/Pylith.dll" below `folder`: generation 8's program.
nxstring Ocr8ProgramPath(const nxstring& folder);

// 1 when `path` is not empty and names an existing file that is not a folder.
int IsFileExistsW(const nxstring& path);

// The channel of an engine's recogniser `slot`: "NXOCR_", 16 hexadecimal digits of a hash of the
// engine's temporary root, "_" and the slot. The temporary root is the engine's alone (it is
// locked), so no two engines share a channel.
nxstring OcrChannelName(const nxstring& temp_root, int slot);

// The generation-8 recognisers of one engine: up to kCount companions "res8/Pylith.dll
// <channel>", each reading a channel of its own, started when a bitmap finds none free, kept
// loaded between bitmaps, and ended through their process handles, never by name. Thread-safe:
// every scanning thread of the engine may recognise at once, one bitmap per recogniser.
class OcrRecognizers {
public:
    static constexpr int kCount = 3;

    enum class Answer {
        kAnswered,      // the companion wrote the status file "<bitmap>.PST" (its text before it)
        kUnavailable,   // no program, no channel, the start failed or the companion ended
        kStopped,       // the stop check said stop
        kTimedOut,      // no answer within the time-out; that companion was ended
    };

    OcrRecognizers();
    ~OcrRecognizers();   // EndAll()
    OcrRecognizers(const OcrRecognizers&) = delete;
    OcrRecognizers& operator=(const OcrRecognizers&) = delete;

    // Ends what runs, then serves with `program` on the channels of `temp_root`, removing the
    // channel objects that ended companions of an earlier engine on that root left behind.
    void Configure(const nxstring& program, const nxstring& temp_root);
    // Recognises the bitmap on a free recogniser, waiting while every one is busy; `stopped`
    // is asked between waits. The answer is awaited at most `timeout_ms`.
    Answer Recognize(const nxstring& bitmap_path, const std::function<bool()>& stopped, uint32_t timeout_ms);
    // Wakes every thread waiting for an answer or a recogniser (a scan stop).
    void Wake();
    // Ends every companion and closes the channels that no thread uses; a thread in an exchange
    // notices its companion's end and closes its channel itself.
    void EndAll();
    // The companions running now.
    int RunningCount();
    nxstring ChannelName(int slot) const;

private:
    struct Slot;
    // A free slot, a running companion's first; -1 when every slot is busy.
    int FreeSlot();
    // Starts the slot's companion on a fresh channel; false when it cannot.
    bool StartCompanion(Slot& slot, int index);
    bool CompanionRunning(Slot& slot);
    void Release(Slot& slot, bool keep_channel);

    std::mutex lock_;
    std::condition_variable freed_;
    nxstring program_;
    nxstring temp_root_;
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace norvex
