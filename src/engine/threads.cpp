// The scan threads: start, the counting, walker and parse threads with the image slots, idle waits and stop.
#include <new>
#include <vector>

#include "companion_clients/ocr_process.h"
#include "engine/norvex.h"
#include "engine/office_workers.h"
#include "log/format.h"
#include "log/log.h"
#include "platform/platform.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr uint32_t kWalkerLeadMs = 5000;     // the counting thread gets ahead of the walk
constexpr uint32_t kWalkerLingerMs = 3000;   // the walker stays after its summary unless stopped
constexpr uint32_t kPollMs = 10;             // waits for the queue, idle and finished threads
constexpr uint32_t kIdlePollMs = 1;          // a parse thread moves on from an empty entry
// An idle parse thread wakes as soon as an entry comes or a stop is asked for;
// it also looks at the host's stop query this often.
constexpr uint32_t kIdleWaitMs = 100;

// A drive root: a letter, a colon and an optional separator.
bool IsDriveRoot(const nxstring& path) {
    const bool letter = !path.empty() && ((path[0] >= NX('A') && path[0] <= NX('Z')) ||
                                          (path[0] >= NX('a') && path[0] <= NX('z')));
    if (!letter || path.size() < 2 || path[1] != NX(':')) return false;
    return path.size() == 2 || (path.size() == 3 && path[2] == kPathSeparator);
}

// A scan path is walked when it is a folder, a drive root, or a link the host
// gave to a folder (only links met during the walk are never followed).
bool IsWalkedScanPath(const nxstring& path) {
    const platform::FileStatus status = platform::GetFileStatus(path);
    if (status.is_directory || IsDriveRoot(path)) return true;
    std::vector<platform::DirectoryEntry> entries;
    return status.is_symlink && platform::ListDirectory(path, NX("*"), entries) == 0;
}

void WaitFinished(CThreadContext& context) {
    while (context.finished.load() != 1) platform::SleepMs(kPollMs);
}

// The last steps of every scan thread. Setting the finished flag is the very last
// touch of the engine: StopScan returns on it, and the host may free the handle.
void EndScanThread(CThreadContext& context) {
    context.idle.store(1);
    context.engine->ReleaseThreadHandle(context);
    context.finished.store(1);
}

// Runs the body of a scan thread. No exception may leave the thread, which would
// end the host process: one is logged and ends the thread, whose last steps still run.
uint32_t RunScanThread(void* argument, const nxchar* function, void (CNorvex::*body)(CThreadContext& context)) {
    CThreadContext& context = *static_cast<CThreadContext*>(argument);
    context.thread_id.store(platform::CurrentThreadId());
    TraceEnter(kLogUnit, __LINE__, function);
    try {
        (context.engine->*body)(context);
    } catch (...) {
        LogPrefix(LOG_E, kLogUnit, __LINE__, function);
        LogMessage(NX("Exception caught!\n"));
    }
    TraceLeave(kLogUnit, __LINE__, function);
    EndScanThread(context);
    return 0;
}


// The scan path record being walked; none once the walker leaves, however it leaves,
// since the records belong to the host's list and other walks report no progress.
class CurrentScanPath {
public:
    explicit CurrentScanPath(WalkProgress& progress) : progress_(progress) {}
    ~CurrentScanPath() { progress_.scan_path = nullptr; }
    CurrentScanPath(const CurrentScanPath&) = delete;
    CurrentScanPath& operator=(const CurrentScanPath&) = delete;
    void Set(CNorvexPath* scan_path) { progress_.scan_path = scan_path; }

private:
    WalkProgress& progress_;
};


// An image slot of a parse thread: images in work never outnumber the engine's OCR
// recognisers. A holder gives its slot back when it leaves its scope, by an exception
// too, so images are never blocked for good.
class ImageSlot {
public:
    explicit ImageSlot(std::atomic<uint32_t>& slots) : slots_(slots) {}
    ~ImageSlot() { Release(); }
    ImageSlot(const ImageSlot&) = delete;
    ImageSlot& operator=(const ImageSlot&) = delete;

    // Takes one of the slots, one per OCR recogniser of the engine, when one is free.
    bool TryTake() {
        uint32_t held = slots_.load();
        while (held < static_cast<uint32_t>(OcrRecognizers::kCount)) {
            if (slots_.compare_exchange_weak(held, held + 1)) {
                held_ = true;
                return true;
            }
        }
        return false;
    }
    void Release() {
        if (held_) slots_.fetch_sub(1);
        held_ = false;
    }

private:
    std::atomic<uint32_t>& slots_;
    bool held_ = false;
};

// Takes the next entry for this thread: any entry while it holds an image slot,
// else any entry but an image. The slot stays held only for an image entry.
bool TakeEntry(CNorvexList& queue, ImageSlot& slot, QueueEntry& entry) {
    if (slot.TryTake()) {
        const bool taken = queue.PopFirst(kQueueMaskAny, entry) != 0;
        if (!taken || entry.type != QUEUE_IMAGE) slot.Release();
        return taken;
    }
    return queue.PopFirst(kQueueMaskNoImages, entry) != 0;
}


}  // namespace

void CNorvex::CountFiles(CThreadContext& context) {
    context.idle.store(0);
    context.ReleaseBuffer();
    for (const std::unique_ptr<CNorvexPath>& scan_path : lists_.scan_paths) {
        if (IsStopScan()) break;
        scan_path->count_state.store(1);
        CountFolder(scan_path->path, scan_path->file_count, scan_path->folder_count);
        scan_path->count_state.store(2);
    }
}

void CNorvex::WalkScanPaths(CThreadContext& context) {
    CFileInfo record;
    context.idle.store(0);
    const WorkerOfficeParsers office(context, settings_);
    // A stop during the lead time ends it early; a scan without pacing has none.
    if (Paced()) stop_event_.Wait(kWalkerLeadMs);

    {
        CurrentScanPath current(progress_);
        for (const std::unique_ptr<CNorvexPath>& scan_path : lists_.scan_paths) {
            WaitWhilePaused();
            if (IsStopScan()) {
                NX_LOG(LOG_W, "MainThreadFunc", NX("IsStopScan\n"));
                break;
            }
            current.Set(scan_path.get());
            const nxstring& path = scan_path->path;
            ReportProgress(path.c_str(), 1);
            if (IsWalkedScanPath(path)) {
                record.Reset();
                ScanFolder(context, record, path);
            } else if (!IsExcludedPath(path.c_str()) && platform::GetFileStatus(path).exists) {
                // A scan path that names no file is nothing to scan, whatever its name.
                const uint32_t type = WalkedFileType(path);
                if (type != 0) ScanFolderFile(context, record, path, type);
            }
            ReportProgress(path.c_str(), 98);
        }
    }

    while (queue_.Count() != 0 && !IsStopScan()) platform::SleepMs(kPollMs);
    WaitAllThreadIdle();
    if (callbacks_.on_progress != nullptr) {
        const nxstring summary = FormatText(NX("检查完成，已检查文件数：%d，命中文件数：%d，加密文件数：%d"),
                                            counters_.scanned.load(), counters_.hits.load(),
                                            counters_.encrypted.load());
        ReportProgress(summary.c_str(), 100);
    }
    if (Paced()) stop_event_.Wait(kWalkerLingerMs);
}

void CNorvex::ParseQueuedFiles(CThreadContext& context) {
    NX_LOG(LOG_I, "ParseThreadFunc", NX("Thread Index %d\n"), context.thread_index);
    CFileInfo record;
    context.idle.store(0);
    const WorkerOfficeParsers office(context, settings_);
    for (;;) {
        WaitWhilePaused();
        if (IsStopScan()) break;
        // Busy before the entry leaves the queue, so that an empty queue with
        // every thread idle really means that all work is done.
        context.idle.store(0);
        QueueEntry entry;
        ImageSlot slot(image_slot_);
        const uint64_t seen = queue_.Changes();
        if (!TakeEntry(queue_, slot, entry)) {
            context.idle.store(1);
            queue_.WaitForChange(seen, kIdleWaitMs);
            continue;
        }
        if (entry.path.empty() || entry.reported_path.empty()) {
            DeleteIfHandedOver(entry.path, entry.value);
            slot.Release();
            platform::SleepMs(kIdlePollMs);
            continue;
        }
        record.Reset();
        record.reported_path = entry.reported_path;
        record.value = entry.value;
        {
            const platform::PinnedPath pinned(entry.path, entry.walked);
            ScanFile(context, entry.path, record);
        }
        slot.Release();
        // A thread that could not take an image while this one held the slot may take it now.
        if (entry.type == QUEUE_IMAGE) queue_.Wake();
        counters_.scanned.fetch_add(1);
        DeliverRecord(record, entry.path, DeliveryRule::kScannedFile);
    }
    NX_LOG(LOG_W, "ParseThreadFunc", NX("IsStopScan\n"));
}

uint32_t CNorvex::CalcFileCountThreadFunc(void* argument) {
    return RunScanThread(argument, NX("CalcFileCountThreadFunc"), &CNorvex::CountFiles);
}

uint32_t CNorvex::MainThreadFunc(void* argument) { return RunScanThread(argument, NX("MainThreadFunc"), &CNorvex::WalkScanPaths); }

uint32_t CNorvex::ParseThreadFunc(void* argument) { return RunScanThread(argument, NX("ParseThreadFunc"), &CNorvex::ParseQueuedFiles); }

int CNorvex::StartThread(platform::Thread::Function function, CThreadContext& context,
                         platform::ThreadPriority priority) {
    // Not finished from before the thread runs: a quick thread may end before Start returns.
    // The id of an earlier thread is dropped first, so that it never names the new one.
    context.thread_id.store(0);
    context.finished.store(0);
    int error = 0;
    try {
        auto thread = std::make_unique<platform::Thread>();
        error = thread->Start(function, &context, priority);
        if (error == 0) {
            context.thread = std::move(thread);
            return 1;
        }
    } catch (const std::bad_alloc&) {
        // No thread was made: a finished flag left at 0 would make every stop wait forever.
        error = platform::kErrorNoMemory;
    }
    context.finished.store(1);
    NX_LOG(LOG_E, "CNorvex::StartThread", NX("CreateThread Failed, Error %d.\n"), error);
    return 0;
}

int CNorvex::StartIfNoThread(platform::Thread::Function function, CThreadContext& context,
                              platform::ThreadPriority priority) {
    if (context.thread != nullptr) return 0;   // still running from an earlier scan
    // A thread that dropped its handle is in its last step; let it finish first.
    WaitFinished(context);
    return StartThread(function, context, priority);
}

void CNorvex::ReleaseThreadHandle(CThreadContext& context) {
    std::lock_guard<std::mutex> hold(thread_handles_lock_);
    context.CloseThread();
}

int CNorvex::StartScan() {
    if (!initialized()) {
        NX_LOG(LOG_E, "CNorvex::StartScan", NX("Initialize Failed!\n"));
        return 0;
    }
    counters_.hits.store(0);
    counters_.scanned.store(0);
    counters_.encrypted.store(0);
    {
        std::lock_guard<std::mutex> hold(record_count_lock_);
        delivered_records_ = 0;
    }
    // The image slot is not reset: every parse thread gives it back however it leaves
    // an image, and one still running from the last scan may hold it now.
    stop_.exchange(0);
    stop_event_.Reset();
    EndStrayOfficeInstances();

    // Held while the handles are tested and stored, so that a thread ending
    // meanwhile clears its handle only after it was stored.
    std::lock_guard<std::mutex> hold(thread_handles_lock_);
    if (walker_context_.thread == nullptr) {
        // The progress state belongs to the walker while it runs.
        progress_.scan_path = nullptr;
        progress_.estimate_tick = 0;
        progress_.estimated_percent = 0;
    }
    if (counter_context_.thread == nullptr) {
        // A new count: the walk reads a record's totals only once they are counted again.
        for (const std::unique_ptr<CNorvexPath>& scan_path : lists_.scan_paths) scan_path->count_state.store(0);
    }
    StartIfNoThread(CalcFileCountThreadFunc, counter_context_, platform::ThreadPriority::Highest);
    for (int i = 0; i < kParseThreadCount; ++i) {
        StartIfNoThread(ParseThreadFunc, parse_contexts_[i], platform::ThreadPriority::Normal);
    }
    StartIfNoThread(MainThreadFunc, walker_context_, platform::ThreadPriority::Normal);
    return 1;
}

int CNorvex::StopScan() {
    NX_TRACE_ENTER("CNorvex::StopScan");
    NX_LOG(LOG_W, "CNorvex::StopScan", NX("Stop Scan!\n"));
    RequestStop();
    if (OnScanThread()) {
        // Asked from a host callback on a scan thread, which cannot wait for its own end:
        // the threads end on the stop state, and the host's own StopScan waits for them.
        NX_TRACE_LEAVE("CNorvex::StopScan");
        return 1;
    }
    NX_LOG(LOG_W, "CNorvex::StopScan", NX("Kill Process!\n"));
    EndCompanions();
    NX_LOG(LOG_W, "CNorvex::StopScan", NX("Wait calc thread terminated!\n"));
    WaitFinished(counter_context_);
    NX_LOG(LOG_W, "CNorvex::StopScan", NX("Wait task thread terminated!\n"));
    WaitFinished(walker_context_);
    queue_.Clear();
    NX_LOG(LOG_W, "CNorvex::StopScan", NX("Kill process!\n"));
    EndCompanions();
    NX_LOG(LOG_W, "CNorvex::StopScan", NX("Wait scan thread terminated!\n"));
    if (parse_contexts_ != nullptr) {
        for (int i = 0; i < kParseThreadCount; ++i) WaitFinished(parse_contexts_[i]);
    }
    NX_TRACE_LEAVE("CNorvex::StopScan");
    return 1;
}

bool CNorvex::ScanThreadsRunning() {
    if (WalkRunning()) return true;
    if (parse_contexts_ == nullptr) return false;
    for (int i = 0; i < kParseThreadCount; ++i) {
        if (parse_contexts_[i].finished.load() != 1) return true;
    }
    return false;
}

bool CNorvex::WalkRunning() const {
    return counter_context_.finished.load() != 1 || walker_context_.finished.load() != 1;
}

bool CNorvex::OnScanThread() const {
    const uint32_t self = platform::CurrentThreadId();
    const auto is_self = [self](const CThreadContext& context) {
        return context.finished.load() != 1 && context.thread_id.load() == self;
    };
    if (is_self(counter_context_) || is_self(walker_context_)) return true;
    if (parse_contexts_ == nullptr) return false;
    for (int i = 0; i < kParseThreadCount; ++i) {
        if (is_self(parse_contexts_[i])) return true;
    }
    return false;
}

void CNorvex::WaitScanThreadsEnded() {
    while (ScanThreadsRunning()) platform::SleepMs(kPollMs);
}

int CNorvex::IsScaning() { return walker_context_.finished.load() != 1 ? 1 : 0; }

int CNorvex::WaitAllThreadIdle() {
    for (;;) {
        if (IsStopScan() || parse_contexts_ == nullptr) break;
        bool all_idle = true;
        for (int i = 0; i < kParseThreadCount; ++i) {
            if (parse_contexts_[i].idle.load() != 1) all_idle = false;
        }
        if (all_idle) break;
        platform::SleepMs(kPollMs);
    }
    return 1;
}

}  // namespace norvex
