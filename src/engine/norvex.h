// CNorvex, the scanner object behind a handle; its methods live in engine/, match/, readers/ and the flow folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/nxstring.h"
#include "engine/companion_children.h"
#include "engine/engine_state.h"
#include "engine/scan_records.h"
#include "match/keyword_sets.h"
#include "match/match_mode.h"
#include "match/match_options.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "readers/text_sink.h"

namespace norvex {

class CShareMem;
struct Route;
namespace pst {
class PstItem;
}

class CNorvex final : public RecordMatcher {
public:
    static constexpr uint32_t kDefaultFlag = NORVEX_FLAG_DEFAULT;
    static constexpr int kParseThreadCount = 3;

    CNorvex();
    ~CNorvex();
    CNorvex(const CNorvex&) = delete;
    CNorvex& operator=(const CNorvex&) = delete;

    // ---- configuration and lifecycle (engine/engine.cpp) ----
    int Initialize(const ScanConfig* config);
    int Uninitialize();
    int IsStopScan() override;
    void WaitWhilePaused() override;
    void RequestStop();   // stop flag (interlocked) + stop event; wakes the idle parse threads

private:
    int InitializeSteps(const ScanConfig* config);
    bool PrepareWorkingFolders(const nxchar* base_folder, const nxchar* temp_name);
    bool PrepareDefaultBase();
    // `wanted`, or when another user made it first, the first "<wanted>-<n>" that is this user's.
    nxstring PrivateTempRoot(const nxstring& wanted);
    bool CreateHiddenFolder(const nxstring& path);

public:

    // ---- keyword sets and the matcher entries (engine/matching.cpp) ----
    int SetKeyword(const nxchar* keyword);
    int SetExcludeKeyword(const nxchar* keyword);
    const KeywordSets& keywords() const { return keywords_; }
    // The searchers' settings from the Flag word and the limits.
    MatchOptions MatchOptionsNow() const;
    int FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode) override;
    size_t LongestKeywordUnits() override;
    std::unique_ptr<WindowedMatch> MatchInWindows(CFileInfo& record) override;
    // Matches the keywords against the final component of `path`, first hit only.
    int FileNameMatch(const nxchar* path, CFileInfo& record);

    // ---- host list setters (engine/host_lists.cpp) ----
    int SetScanPath(const nxchar* path);
    int SetDocFileType(const nxchar* ext);
    int SetImgFileType(const nxchar* ext);
    int SetZipFileType(const nxchar* ext);
    int SetExcludePath(const nxchar* path);
    void SetDateTime(const char* start, const char* end);

    // ---- type tests (engine/classify.cpp) ----
    int IsDocType(const nxstring& path) const;
    int IsImageType(const nxstring& path) const;
    int IsArchiveType(const nxstring& path) const;
    int IsOtherScannable(const nxstring& path) const;
    // Queue entry type of a pushed file: document, archive, image, else other.
    uint32_t ClassifyQueueType(const nxstring& path) const;
    // Queue entry type of a walked file: document, image, archive, other with the
    // all-types bit, else 0 for a file the walk does not want.
    uint32_t WalkedFileType(const nxstring& path) const;

    // ---- companion programs (engine/companions.cpp) ----
    // Start of a scan: ends the Office servers this engine's automation started and left.
    void EndStrayOfficeInstances();
    // The stop's "Kill Process!" step: ends the companion programs this engine runs
    // (EndCompanionPrograms) and signals the OCR channel's event so that a thread waiting for
    // an answer wakes. Its Office servers are quit by their threads.
    void EndCompanions();
    // Ends the companion programs this engine started that still run; a peer's are never touched.
    void EndCompanionPrograms();
    // The companion runs and the automation servers of this engine.
    CompanionChildren& companion_children() { return companion_children_; }
    CompanionChildren& office_servers() { return office_servers_; }
    // The companion lookup rule for `file_name`: the first trusted program in CompanionFolders(),
    // else the host folder's name (unchecked).
    nxstring CompanionPath(const nxstring& file_name) const;
    // The companion folder, the host folder, the library's folder, the installed companion folder.
    std::vector<nxstring> CompanionFolders() const;
    // Initialisation: logs each companion no folder holds, with what is lost without it, and
    // chooses the folder of the OCR companions.
    void FindCompanions();

    // ---- the converter companion (engine/conversion.cpp) ----
    // Runs "Kavrin.dll" with the switch, the source and destination (either may be null) and
    // the temporary root; time-out by the source's size. 1 when it ran to its end or was ended
    // for its time, 0 when it could not start or crashed.
    int TransFileProcess(const nxstring* destination, const nxchar* conversion_switch, const nxstring* source);

    // ---- delivery (engine/delivery.cpp) ----
    int SendResultRecord(CFileInfo& record);
    int ReportProgress(const nxchar* path, int percent);

    // ---- scan threads, folder walk, per-file scan and driver, output scan
    //      (engine/threads.cpp, walk.cpp, driver.cpp, output_scan.cpp) ----
    int StartScan();
    int StopScan();
    int IsScaning();
    int WaitAllThreadIdle();
    // True while any scan thread runs on the engine's contexts (a finished flag is not 1).
    bool ScanThreadsRunning();
    // True while the counting or the walker thread runs: they read the host's lists.
    bool WalkRunning() const;
    // True on one of the engine's running scan threads (in a host callback from a scan).
    bool OnScanThread() const;
    // Waits until no scan thread runs; the caller has asked them to stop.
    void WaitScanThreadsEnded();
    // Drops the context's thread handle under the handle lock; the thread's own last step.
    void ReleaseThreadHandle(CThreadContext& context);

    int IsExcludedPath(const nxchar* path) const;
    int InDateWindow(const platform::LocalTime& last_write) const;
    int ScanFolder(CThreadContext& context, CFileInfo& record, const nxstring& folder);
    // The walk below an open folder: its files, then its sub-folders, each opened relative to it.
    void ScanFolderTree(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                        const platform::WalkFolder& opened);
    void ScanFolderFiles(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                         const platform::WalkFolder& opened);
    // `walked`: the file as the walk opened it, handed to the queue in queue mode; null for a
    // scan path that is a file.
    int ScanFolderFile(CThreadContext& context, CFileInfo& record, const nxstring& path,
                       platform::InputFile* walked = nullptr);
    int CountFolder(const nxstring& path, int32_t& file_count, int32_t& folder_count);
    void CountFolderTree(const nxstring& path, const platform::WalkFolder& opened, int32_t& file_count,
                         int32_t& folder_count);
    // Progress for one visited file of the current scan path (nothing without one).
    void ReportWalkProgress(const nxstring& path);

    int ScanFile(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileData(CThreadContext& context, const nxstring& path, CFileInfo& record, uint32_t text_mode);
    // The routing table of the driver: the route chosen by the path's extension.
    int RouteByExtension(CThreadContext& context, const nxstring& path, CFileInfo& record, uint32_t text_mode);
    int ScanOutputFiles(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                        const nxstring& pattern, uint32_t text_mode);
    // The delivery rule for a walked or queued file after its scan.
    void DeliverScannedFile(CFileInfo& record, const nxstring& scanned_path);

    // ---- the OCR companions (engine/ocr_bridge.cpp) ----
    // Recognises the bitmap with generation 6 ("res/Pylith.dll", one run per bitmap) or 8
    // ("res8/Pylith.dll" over the shared memory channel) and scans the text it wrote; 1 on a hit.
    int ScanFileDataOCRHw6(CThreadContext& context, CFileInfo& record, const nxstring& bitmap_path);
    int ScanFileDataOCRHw8(CThreadContext& context, CFileInfo& record, const nxstring& bitmap_path);
    // Waits for generation 8's answer to one request (its ".PST" status file); at most 20 s.
    void AwaitOcrAnswer(const nxstring& pst);

    // ---- the single-file exports (engine/driver.cpp, walk.cpp) ----
    // Norvex_ParseFile: scans one file on the host's thread and delivers a found record.
    int ParseFile(const nxchar* path, const nxchar* reported_path, uint32_t value);
    // Norvex_ScanPath: walks a folder on the host's thread; 0 before initialisation and for a
    // folder that is excluded or cannot be opened.
    int ScanPath(const nxchar* folder);
    // Norvex_PushFile: queues a file for the parse threads; 0 when the queue is full.
    int PushFile(const nxchar* path, const nxchar* reported_path, uint32_t value);
    uint32_t QueueCount();

    // ---- mail stores (engine/pst_store.cpp, engine/msg_message.cpp) ----
    // Walks the store at `path` from its root folder; hits of every message and attachment go
    // into `record`. 1 when one matched.
    int ScanFileDataPST(CThreadContext& context, const nxstring& path, CFileInfo& record);
    // Runs "Tessvar.dll" on the message with the output prefix (10 s at most); 1 when it ran.
    int TransTessvarProcess(const nxstring& message_path, const nxstring& output_prefix);
    // Copies the companion's header summary into `record` and scans its body and attachment
    // outputs; 1 when one matched.
    int ScanFileDataMSG(CThreadContext& context, const nxstring& path, CFileInfo& record);

    uint32_t flag() const { return settings_.flag; }
    bool initialized() const { return initialized_ != 0; }

private:
    friend class EngineInternals;
    friend class EngineArchiveMembers;
    friend class WorkerServices;

    // Walked and pushed files test the image and archive lists in the orders the hosts know.
    enum class KindOrder { kImageFirst, kArchiveFirst };
    // Document, then image and archive in `order`; 0 when the path is of none of them.
    uint32_t FileKind(const nxstring& path, KindOrder order) const;
    // Runs one route, then its converter fallback when it found nothing.
    int RunRoute(const Route& route, CThreadContext& context, const nxstring& path, CFileInfo& record,
                 uint32_t text_mode);   // the tests' view of the state below

    // The scan threads and their bodies (engine/threads.cpp).
    static uint32_t CalcFileCountThreadFunc(void* argument);
    static uint32_t MainThreadFunc(void* argument);
    static uint32_t ParseThreadFunc(void* argument);
    void CountFiles(CThreadContext& context);
    void WalkScanPaths(CThreadContext& context);
    void ParseQueuedFiles(CThreadContext& context);
    int StartThread(platform::Thread::Function function, CThreadContext& context,
                    platform::ThreadPriority priority);
    // Starts the thread unless the context still holds one; call with the handle lock held.
    int StartIfNoThread(platform::Thread::Function function, CThreadContext& context,
                        platform::ThreadPriority priority);

    EngineSettings settings_;
    HostCallbacks callbacks_;
    HostLists lists_;
    WorkingFolders folders_;
    ScanCounters counters_;
    WalkProgress progress_;

    KeywordSets keywords_;

    int initialized_ = 0;
    int winpe_ = 0;
    int processor_count_ = 1;
    std::atomic<uint32_t> stop_{0};
    platform::Event stop_event_{true};
    std::atomic<uint32_t> image_slot_{0};   // 1 while a parse thread holds an image
    // What this engine started: companion runs end at once when they start during a stop.
    CompanionChildren companion_children_{[this] { return stop_.load() != 0; }};
    CompanionChildren office_servers_{[] { return false; }};

    std::mutex record_count_lock_;
    int32_t delivered_records_ = 0;

    CShareMem* share_mem_ = nullptr;   // null when the channel could not be opened
    std::mutex ocr6_lock_;   // one generation-6 run of this engine at a time
    std::mutex ocr8_lock_;   // one generation-8 exchange of this engine at a time, held through its waits

    CNorvexList queue_;
    // The context of the single-file exports, used by one host thread at a time; each
    // call has its own record. Recursive: a result callback may call them again.
    std::recursive_mutex single_file_lock_;
    CThreadContext single_context_;
    CThreadContext walker_context_;
    CThreadContext counter_context_;
    std::unique_ptr<CThreadContext[]> parse_contexts_;
    // Guards the thread handles of the worker contexts: StartScan tests them while
    // an ending thread clears its own.
    std::mutex thread_handles_lock_;

    // The steps of the store walk (engine/pst_store.cpp).
    int ScanPstFolder(CThreadContext& context, const nxstring& path, CFileInfo& record, const pst::PstItem& folder);
    int ScanPstMessage(CThreadContext& context, CFileInfo& record, const pst::PstItem& message);
    int ScanPstAttachment(CThreadContext& context, CFileInfo& record, const pst::PstItem& attachment);
    // The pause gate, then true when the walk is to stop.
    bool PstWalkStops();
    // Matches a subject or body as UTF-16 from a zero-padded copy.
    int MatchPstText(CFileInfo& record, const nxstring& text);
};

// The converter's time-out in milliseconds for a source of that size (null or missing: the smallest).
uint32_t ConverterTimeoutMs(const nxstring* source);

// True when a scanned file's record goes to the host: it was found, and it is not an archive
// whose members were delivered on their own (an unreadable archive is delivered).
bool IsDeliveredFind(const CFileInfo& record, const nxstring& scanned_path);
// Empties a real folder of the current user without ever following a link or crossing a
// mount, even when an entry is swapped during the delete (platform::DeleteFolderTree); always 1.
int DeleteFolderContents(const nxstring& folder);
// Creates a working folder owner-only; an existing one is accepted only when it is a real
// directory of the current user. 0, or the error code to log (kErrorUnsafeFolder for a refused one).
int CreateWorkingFolder(const nxstring& path);
extern const int kErrorUnsafeFolder;
// 1 when the engine runs in a Windows pre-installation environment.
int IsWinPE();
// The WinPE test on a given system folder, with a probe telling whether a path is an existing non-folder.
int IsWinPEAt(const nxstring& system_folder, bool (*is_file)(const nxstring& path));

}  // namespace norvex
