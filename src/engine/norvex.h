// CNorvex, the scanner object behind a handle; its methods live in engine/, match/, readers/ and the flow folders.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/nxstring.h"
#include "companion_clients/companion_children.h"
#include "companion_clients/converter_run.h"
#include "engine/engine_state.h"
#include "engine/scan_records.h"
#include "match/keyword_sets.h"
#include "match/match_mode.h"
#include "match/match_options.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "readers/text_readers.h"
#include "readers/text_sink.h"
#include "routes/scan_context.h"

namespace norvex {

class OcrRecognizers;
struct Route;

// Which records DeliverRecord sends: those the scan found (a file handed over by the host, an
// archive member), a walked or queued file's by the delivery rule, counted, or the record of a
// path that could not be read, sent as it is and not counted against the record limit.
enum class DeliveryRule { kFound, kScannedFile, kUnreadable };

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
    // Sleeps `ms` unless the host turned pacing off (NORVEX_FLAG_NO_PACING).
    void Pace(uint32_t ms) override;
    bool Paced() const { return (settings_.flag & NORVEX_FLAG_NO_PACING) == 0; }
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
    ProbeAnswer ProbeBytes(ByteDecoding decoding, const uint8_t* text, size_t length) override;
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
    // (EndCompanionPrograms) and wakes a thread waiting for a recogniser's answer. Its Office
    // servers are quit by their threads.
    void EndCompanions();
    // Ends the companion programs this engine started that still run, its OCR recognisers among
    // them; a peer's are never touched.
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

    // ---- delivery (engine/delivery.cpp) ----
    // Adds "FilePath" and "MatchInfo" and hands the record to the host under the record limit.
    int SendResultRecord(CFileInfo& record);
    // Hands the record's bytes to the host's result callback; its answer, 0 without a callback.
    int PassToHost(const CFileInfo& record);
    // The one way a scanned file's record reaches the host: `rule` decides whether it goes
    // (and counts it for a walked or queued file), SendResultRecord sends it.
    void DeliverRecord(CFileInfo& record, const nxstring& scanned_path, DeliveryRule rule);
    // With NORVEX_FLAG_REPORT_UNREADABLE: delivers a record naming `path`, which could not be
    // opened or listed, with the system's text for `error`; not counted against the record limit.
    void ReportUnreadable(const nxstring& path, int error);
    // True when `path` opens into `file`; else logs it, reports it (ReportUnreadable) and returns false.
    bool OpensOrIsReported(const nxstring& path, platform::InputFile& file);
    int ReportProgress(const nxchar* path, int percent);

    // ---- scan threads, folder walk, per-file scan and driver, output scan
    //      (engine/threads.cpp, walk.cpp, driver.cpp) ----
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
    // The walk below an open folder, listed once: its files, then its sub-folders, each opened
    // relative to it.
    void ScanFolderTree(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                        const platform::WalkFolder& opened);
    void ScanFolderFiles(CThreadContext& context, CFileInfo& record, const nxstring& folder,
                         const platform::WalkFolder& opened, const std::vector<platform::DirectoryEntry>& entries);
    // `type`: the file's WalkedFileType, not 0; `walked`: the file as the walk opened it, handed
    // to the queue in queue mode; null for a scan path that is a file.
    int ScanFolderFile(CThreadContext& context, CFileInfo& record, const nxstring& path, uint32_t type,
                       platform::InputFile* walked = nullptr);
    bool IsWalkedStatus(const platform::FileStatus& status) const;
    platform::WalkFolder::Detail WalkListing() const;
    int CountFolder(const nxstring& path, int32_t& file_count, int32_t& folder_count);
    void CountFolderTree(const nxstring& path, const platform::WalkFolder& opened, int32_t& file_count,
                         int32_t& folder_count);
    // Progress for one visited file of the current scan path (nothing without one).
    void ReportWalkProgress(const nxstring& path);

    // The per-file scan and the per-file driver of a file handed over (by the host, the walk or
    // the queue): each starts the file's scan context. With `read_any_type` a file of a type no
    // route knows is read raw.
    int ScanFile(CThreadContext& context, const nxstring& path, CFileInfo& record, bool read_any_type = false);
    int ScanFileData(CThreadContext& context, const nxstring& path, CFileInfo& record, uint32_t text_mode);
    // The same within the scan context of the file handed over, for the files produced from it.
    int ScanFile(CThreadContext& context, ScanContext& scan, const nxstring& path, CFileInfo& record,
                 bool read_any_type = false);
    int ScanFileData(CThreadContext& context, ScanContext& scan, const nxstring& path, CFileInfo& record,
                     uint32_t text_mode);
    // The per-file driver of bytes in memory named as the file `path` (a piece of a companion's
    // combined output), through its route's byte reader.
    int ScanFileData(CThreadContext& context, ScanContext& scan, const nxstring& path, const MemoryFile& bytes,
                     CFileInfo& record, uint32_t text_mode);
    // The per-file scan of a produced file held in memory, read by a route of the driver that
    // takes bytes (`name`: its name, for its kind and the file-name match).
    int ScanFileBytes(CThreadContext& context, ScanContext& scan, const nxstring& name, const MemoryFile& bytes,
                      CFileInfo& record);

    // ---- the single-file exports (engine/driver.cpp, walk.cpp) ----
    // Norvex_ParseFile: scans one file on the host's thread and delivers a found record.
    int ParseFile(const nxchar* path, const nxchar* reported_path, uint32_t value);
    // Norvex_ScanPath: walks a folder on the host's thread; 0 before initialisation and for a
    // folder that is excluded or cannot be opened.
    int ScanPath(const nxchar* folder);
    // Norvex_PushFile: queues a file for the parse threads; 0 when the queue is full.
    int PushFile(const nxchar* path, const nxchar* reported_path, uint32_t value);
    uint32_t QueueCount();

    uint32_t flag() const { return settings_.flag; }
    bool initialized() const { return initialized_ != 0; }

private:
    friend class EngineInternals;
    friend class EngineWorker;

    // Walked and pushed files test the image and archive lists in the orders the hosts know.
    enum class KindOrder { kImageFirst, kArchiveFirst };
    // Document, then image and archive in `order`; 0 when the path is of none of them.
    uint32_t FileKind(const nxstring& path, KindOrder order) const;
    // True when the per-file scan hands a file that is no archive to the driver: a document or
    // image, or any other scannable kind when the Flag asks for all.
    bool DriverTakes(const nxstring& path) const;
    // The file-name match of the driver, when the Flag asks for it; 1 on a hit.
    int MatchFileNameIfAsked(const nxstring& path, CFileInfo& record);
    // Runs one route, then its converter fallback when it found nothing.
    int RunRoute(const Route& route, CThreadContext& context, ScanContext& scan, const nxstring& path,
                 CFileInfo& record, uint32_t text_mode);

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
    std::atomic<uint32_t> image_slot_{0};   // the images parse threads hold, at most one per recogniser
    // What this engine started: companion runs end at once when they start during a stop.
    CompanionChildren companion_children_{[this] { return stop_.load() != 0; }};
    CompanionChildren office_servers_{[] { return false; }};

    std::mutex record_count_lock_;
    int32_t delivered_records_ = 0;

    // The OCR companion's generation-8 recognisers of this engine, on channels named after its
    // temporary root (companion/ocr_process.h).
    std::unique_ptr<OcrRecognizers> recognizers_;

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
};

// True when a scanned file's record goes to the host: it was found, and it is not an archive
// whose members were delivered on their own (an unreadable archive is delivered).
bool IsDeliveredFind(const CFileInfo& record, const nxstring& scanned_path);
// Creates a working folder owner-only; an existing one is accepted only when it is a real
// directory of the current user. 0, or the error code to log (kErrorUnsafeFolder for a refused one).
int CreateWorkingFolder(const nxstring& path);
extern const int kErrorUnsafeFolder;
// 1 when the engine runs in a Windows pre-installation environment.
int IsWinPE();
// The WinPE test on a given system folder, with a probe telling whether a path is an existing non-folder.
int IsWinPEAt(const nxstring& system_folder, bool (*is_file)(const nxstring& path));

}  // namespace norvex
