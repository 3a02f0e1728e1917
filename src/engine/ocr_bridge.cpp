// CNorvex's bridge to the OCR companion: the size test, stale result files, the locks, the two generations and the scan of their text.
#include <mutex>

#include "companion/ocr_process.h"
#include "engine/norvex.h"
#include "log/log.h"
#include "match/match_mode.h"
#include "ocr/ocr_request.h"
#include "ocr/share_mem.h"
#include "readers/text_readers.h"
#include "text/convert.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr int64_t kMinimumBitmapSize = 1024;
constexpr uint32_t kOcr8StartupMs = 2000;
constexpr uint32_t kOcr8AnswerMs = 20000;
// The answer is awaited in slices: the channel's one event is signalled by every reader's answer
// and by every engine's stop on the machine, so a wake-up proves nothing until a file is there.
constexpr uint32_t kAnswerSliceMs = 100;
constexpr uint32_t kSettleMs = 10;

// False after the size test's log line when the bitmap is missing, a folder or under 1024 bytes.
bool PassesSizeTest(const nxstring& bitmap_path, const char* function) {
    const platform::FileStatus status = platform::GetFileStatus(bitmap_path);
    const int64_t size = status.exists && !status.is_directory ? status.size : 0;
    if (size >= kMinimumBitmapSize) return true;
    LogPrefix(LOG_E, kLogUnit, __LINE__, AsciiToWide(function).c_str());
    LogMessage(NX("File Size Too Small (%ws) Failed\n"), bitmap_path.c_str());
    return false;
}

void DeleteResultFiles(std::initializer_list<const nxstring*> paths) {
    for (const nxstring* path : paths) {
        if (platform::GetFileStatus(*path).exists) {
            platform::SetNormalAttributes(*path);
            platform::DeleteFile(*path);
        }
    }
}

}  // namespace

// Waits until the companion has answered: after the text file it writes the status file `pst`
// for every request it finished (also for a bitmap it refused); at most 20 s, ended by a stop.
void CNorvex::AwaitOcrAnswer(const nxstring& pst) {
    const uint32_t start = platform::TickCount();
    for (;;) {
        const uint32_t waited = platform::TickCount() - start;
        if (waited >= kOcr8AnswerMs) return;
        const uint32_t slice = kOcr8AnswerMs - waited < kAnswerSliceMs ? kOcr8AnswerMs - waited : kAnswerSliceMs;
        share_mem_->WaitEvent(slice);
        if (platform::GetFileStatus(pst).exists || IsStopScan() != 0) return;
    }
}

int CNorvex::ScanFileDataOCRHw6(CThreadContext& context, CFileInfo& record, const nxstring& bitmap_path) {
    // folder + separator + base name of the bitmap, and the companion's four result files.
    const size_t dot = bitmap_path.rfind(NX('.'));
    const nxstring stem = bitmap_path.substr(0, dot);
    const nxstring chr = stem + NX(".CHR"), sim = stem + NX(".SIM"), trc = stem + NX(".TRC"),
                   txt = stem + NX(".TXT");
    if (!PassesSizeTest(bitmap_path, "CNorvex::ScanFileDataOCRHw6")) return 0;
    DeleteResultFiles({&trc, &sim, &chr, &txt});
    int ran = 0;
    {
        std::lock_guard<std::mutex> lock(ocr6_lock_);
        if (IsStopScan() == 0) ran = TransHwOcr6TextW(bitmap_path, folders_.ocr, &companion_children_);
    }
    int result = 0;
    if (ran == 1) {
        platform::SleepMs(kSettleMs);
        RecordSink sink(*this, record);
        result = ScanFileDataRAW(sink, txt, MATCH_ANSI, context.worker_buffer(), settings_.bytes_find);
    }
    DeleteResultFiles({&trc, &sim, &chr, &txt});
    return result;
}

int CNorvex::ScanFileDataOCRHw8(CThreadContext& context, CFileInfo& record, const nxstring& bitmap_path) {
    if (winpe_ != 0) return 0;
    const nxstring txt = bitmap_path + NX(".TXT"), pst = bitmap_path + NX(".PST");
    if (!PassesSizeTest(bitmap_path, "CNorvex::ScanFileDataOCRHw8")) return 0;
    DeleteResultFiles({&txt, &pst});
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(ocr8_lock_);
        bool ready = IsStopScan() == 0;
        if (ready && IsOcrProcessRunning() == 0) {
            ready = StartupOcr8Process(folders_.ocr, &companion_children_) == 1;
            // The stop event cuts the start-up pause short, as it does the answer's wait.
            if (ready) {
                stop_event_.Wait(kOcr8StartupMs);
                ready = IsStopScan() == 0;
            }
        }
        if (ready && share_mem_ != nullptr) {
            const std::vector<uint8_t> request = BuildOcrRequest(bitmap_path);
            share_mem_->Lock();
            result = share_mem_->Write(request.data(), static_cast<uint32_t>(request.size()));
            share_mem_->Unlock();
            AwaitOcrAnswer(pst);
        }
    }
    if (result == 1) {
        platform::SleepMs(kSettleMs);
        RecordSink sink(*this, record);
        result = ScanFileDataRAW(sink, txt, MATCH_UTF16, context.worker_buffer(), settings_.bytes_find);
    }
    DeleteResultFiles({&txt, &pst});
    return result;
}

}  // namespace norvex
