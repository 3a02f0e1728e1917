// The engine's state in groups: settings from the configuration record, host callbacks, host lists, working folders, counters and walk progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/nxstring.h"
#include "engine/scan_records.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "routes/scan_context.h"

namespace norvex {

// What the configuration record sets besides the callbacks.
struct EngineSettings {
    uint32_t flag = NORVEX_FLAG_DEFAULT;
    int64_t max_file_size = 0;
    int64_t min_file_size = 0;
    int64_t bytes_find = 0;            // how far the raw scan reads a file; 0: all of it
    int32_t max_records = 0;           // result records delivered per scan; 0: no limit
    int32_t max_matched_times = 0;     // "MatchInfo" entries per file; 0: no limit
    int32_t max_content_summary = 0;   // entries of one keyword that get a "Content"; 0: all
    int16_t turn_angle = 0;
    // The Office parsers' dummy passwords, which make a protected document fail at once
    // instead of asking for its password; never logged.
    nxstring word_dummy_password = NX("#");
    nxstring excel_dummy_password = NX("0869");
    uint32_t automation_call_limit_ms = 60000;   // how long one automation call may wait for its server
    ScanBudget file_budget;   // what the archives of one file handed over may write and extract
};

// The host's callbacks and the context handed back to each.
struct HostCallbacks {
    void* context = nullptr;
    NorvexResultCallback on_result = nullptr;
    NorvexPauseCallback on_pause = nullptr;
    NorvexStopCallback on_stop = nullptr;
    NorvexProgressCallback on_progress = nullptr;
};

// The lists the host's setters fill.
struct HostLists {
    std::vector<nxstring> exclude_paths;
    std::vector<std::unique_ptr<CNorvexPath>> scan_paths;
    std::vector<nxstring> doc_types;
    std::vector<nxstring> zip_types;
    std::vector<nxstring> img_types;
    std::string date_start;
    std::string date_end;
};

// The folders the engine works in and leaves out of every walk.
struct WorkingFolders {
    nxstring windows;
    nxstring host;          // the folder of the host program
    nxstring base;
    nxstring temp_root;
    nxstring extract_root;
    nxstring companion;     // searched for companion programs; empty with the default base folder
    nxstring ocr;           // the folder below which the OCR companions' "res" and "res8" lie
    bool default_base = false;   // the base folder is the default one, which uninitialisation removes
    platform::FolderLock temp_root_lock;   // held while the temporary root is this handle's
};

// The counts of one background scan, reported in its final summary.
struct ScanCounters {
    std::atomic<int32_t> hits{0};
    std::atomic<int32_t> scanned{0};
    std::atomic<int32_t> encrypted{0};
};

// The walker's progress estimate.
struct WalkProgress {
    CNorvexPath* scan_path = nullptr;   // the scan path being walked; null outside a walk
    uint32_t estimate_tick = 0;
    int estimated_percent = 0;
};

}  // namespace norvex
