// CNorvex, the scanner object behind a handle; its methods live in engine/, readers/ and the flow folders; the matcher itself is in match/.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scan_records.h"
#include "match/keyword_sets.h"
#include "match/match_mode.h"
#include "match/match_options.h"
#include "match/scan_control.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "base/nxstring.h"

class CShareMem;

class CNorvex : public ScanControl {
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
    void RequestStop();   // stop flag (interlocked) + stop event

private:
    int InitializeSteps(const ScanConfig* config);
    bool PrepareWorkingFolders(const nxchar* base_folder, const nxchar* temp_name);
    bool CreateHiddenFolder(const nxstring& path);

public:

    // ---- keyword sets and content matcher (engine/matching.cpp, over match/) ----
    int SetKeyword(const nxchar* keyword);
    int SetExcludeKeyword(const nxchar* keyword);
    const KeywordSets& keywords() const { return keywords_; }
    // The matcher's view of the Flag word and the entry limits.
    MatchOptions MatchOptionsNow() const;
    // Searches `length` bytes of text in the encodings of `mode` (MatchMode bits),
    // exclude keywords first; 1 when a keyword hit was recorded or an exclude
    // keyword was found. The text must be followed by two zero bytes.
    int FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode);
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

    // ---- companion programs (companion/engine_companions.cpp) ----
    // Start of a scan: ends Office instances left over from automation.
    void EndStrayOfficeInstances();
    // The stop's "Kill Process!" step: ends "Mossel.dll", "Kavrin.dll" and
    // "Pylith.dll" by name, then the automation Office instances, and signals
    // the OCR channel's event so that a thread waiting for an answer wakes.
    void EndCompanions();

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
    // Waits until no scan thread runs; the caller has asked them to stop.
    void WaitScanThreadsEnded();
    int StartThread(platform::Thread::Function function, CThreadContext& context,
                    platform::ThreadPriority priority);
    // Starts the thread unless the context still holds one; call with the handle lock held.
    int StartIfNoThread(platform::Thread::Function function, CThreadContext& context,
                        platform::ThreadPriority priority);
    // Drops the context's thread handle under the handle lock; the thread's own last step.
    void ReleaseThreadHandle(CThreadContext& context);

    int IsExcludedPath(const nxchar* path) const;
    int InDateWindow(const platform::LocalTime& last_write) const;
    int ScanFolder(CThreadContext& context, CFileInfo& record, const nxstring& folder);
    int ScanFolderFiles(CThreadContext& context, CFileInfo& record, const nxstring& folder);
    int ScanFolderFile(CThreadContext& context, CFileInfo& record, const nxstring& path);
    int CountFolder(const nxstring& path, int32_t& file_count, int32_t& folder_count);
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

    // Extraction routes of the driver whose flows are not built yet: each logs that
    // its route is not available and returns 0 (engine/pending_routes.cpp). A flow
    // that lands removes its entry there and defines the member in its own folder.
    int UnveloFile(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataPDF(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataRTF(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataSFD(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataSFX(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataSFP(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataTR(CThreadContext& context, const nxstring& path, CFileInfo& record,
                       const nxchar* conversion_switch);
    int ScanFileDataDOCX(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataXLSX(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataPPTX(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataDIB(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataDXF(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataOCR(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataEML(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataPST(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataMSG(CThreadContext& context, const nxstring& path, CFileInfo& record);
    int ScanFileDataMHT(CThreadContext& context, const nxstring& path, CFileInfo& record);

    // Guards the thread handles of the worker contexts: StartScan tests them while
    // an ending thread clears its own.
    std::mutex thread_handles_lock_;

    // ---- state read by every part of the engine ----
    uint32_t flag() const { return flag_; }
    bool initialized() const { return initialized_ != 0; }
    CNorvexList& queue() { return queue_; }

    // Configuration copied from the record.
    uint32_t flag_ = kDefaultFlag;
    const int parse_thread_count_ = kParseThreadCount;
    int64_t m_nMaxFileSize = 0;
    int64_t m_nMinFileSize = 0;
    int64_t m_nBytesFind = 0;
    int32_t m_nMaxRecords = 0;
    int32_t m_nMaxMatchedTimes = 0;
    int32_t m_nMaxContentSummary = 0;
    int16_t m_nTurnAngle = 0;
    void* context_ = nullptr;
    NorvexResultCallback on_result_ = nullptr;
    NorvexPauseCallback on_pause_ = nullptr;
    NorvexStopCallback on_stop_ = nullptr;
    NorvexProgressCallback on_progress_ = nullptr;

    // Host lists.
    std::vector<nxstring> exclude_paths_;
    std::vector<std::unique_ptr<CNorvexPath>> scan_paths_;
    std::vector<nxstring> doc_types_;
    std::vector<nxstring> zip_types_;
    std::vector<nxstring> img_types_;

    KeywordSets keywords_;

    std::string date_start_;
    std::string date_end_;

    int initialized_ = 0;
    std::atomic<uint32_t> stop_{0};
    platform::Event stop_event_{true};
    int winpe_ = 0;
    std::atomic<int32_t> hit_count_{0};
    std::atomic<int32_t> scanned_count_{0};
    std::atomic<int32_t> encrypted_count_{0};
    std::atomic<uint32_t> image_slot_{0};

    std::mutex record_count_lock_;
    int32_t delivered_records_ = 0;
    std::mutex ocr6_lock_;
    std::mutex ocr8_lock_;

    CShareMem* share_mem_ = nullptr;   // null when the channel could not be opened

    int default_base_ = 0;
    nxstring windows_folder_;
    nxstring host_folder_;
    nxstring base_folder_;
    nxstring temp_root_;
    nxstring extract_root_;
    nxstring companion_folder_;

    // Progress state.
    CNorvexPath* current_scan_path_ = nullptr;
    uint32_t estimate_tick_ = 0;
    int estimated_percent_ = 0;

    CNorvexList queue_;
    CFileInfo single_record_;
    CThreadContext single_context_;
    CThreadContext walker_context_;
    CThreadContext counter_context_;
    std::unique_ptr<CThreadContext[]> parse_contexts_;

    int processor_count_ = 1;
};

// Empties a folder recursively without following symbolic links; always 1.
int DeleteFolderContents(const nxstring& folder);
// Creates a working folder owner-only; an existing one is accepted only when it is a real
// directory of the current user. 0, or the error code to log (kErrorUnsafeFolder for a refused one).
int CreateWorkingFolder(const nxstring& path);
extern const int kErrorUnsafeFolder;
// 1 when the engine runs in a Windows pre-installation environment.
int IsWinPE();
// The WinPE test on a given system folder, with a probe telling whether a path is an existing non-folder.
int IsWinPEAt(const nxstring& system_folder, bool (*is_file)(const nxstring& path));

// Copies the NUL-terminated `text` into a zero-padded buffer and matches it
// with MATCH_UTF16; 1 when that found something. A null or empty text returns
// 0 without matching.
int MatchWideString(CNorvex* engine, const nxchar* text, CFileInfo& record);
