// Drives libnorvex.so through its public interface: handle, configuration, lists, scan, stop.
#include "scan_session.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "norvex/norvex.h"

namespace nxscan {
namespace {

constexpr std::chrono::milliseconds kPollInterval(100);

volatile sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int signal_number) { g_stop_signal = signal_number; }

// The first SIGINT or SIGTERM asks for a clean stop; the handler then resets
// itself, so a second one ends the program at once.
void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int NORVEX_CALL OnResult(void* context, int /*kind*/, const unsigned char* data,
                         unsigned int length) {
    static_cast<ConsoleOutput*>(context)->Record(data, length);
    return 1;
}

int NORVEX_CALL OnProgress(void* context, const NORVEX_CHAR* text, int percent, int /*scale*/) {
    static_cast<ConsoleOutput*>(context)->Progress(text ? std::u16string(text) : std::u16string(),
                                                   percent);
    return 1;
}

int NORVEX_CALL OnStopQuery(void* /*context*/) { return g_stop_signal != 0 ? 1 : 0; }

// A scanner handle, uninitialised and freed on scope exit.
class ScannerHandle {
public:
    ScannerHandle() {
        if (Norvex_MakeHandle(&handle_) != 1) handle_ = nullptr;
    }
    ~ScannerHandle() {
        if (handle_ == nullptr) return;
        if (initialised_) Norvex_Uninitialize(handle_);
        Norvex_FreeHandle(handle_);
    }
    ScannerHandle(const ScannerHandle&) = delete;
    ScannerHandle& operator=(const ScannerHandle&) = delete;

    NORVEX_HANDLE get() const { return handle_; }
    bool Initialise(const ScanConfig& config) {
        initialised_ = Norvex_Initilize(handle_, &config) == 1;
        return initialised_;
    }

private:
    NORVEX_HANDLE handle_ = nullptr;
    bool initialised_ = false;
};

ScanConfig MakeConfig(const ScanOptions& options, ConsoleOutput& output) {
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = options.base_folder.empty() ? nullptr : options.base_folder.c_str();
    config.m_pszTempName = options.temp_name.c_str();
    config.Flag = options.flag;
    config.m_nBytesFind = options.bytes_find;
    config.m_nMaxRecords = options.max_records;
    config.m_nMaxMatchedTimes = options.max_matches;
    config.m_nMaxContentSummary = options.max_summaries;
    config.m_pContext = &output;
    config.m_pfnResult = OnResult;
    config.m_pfnStop = OnStopQuery;
    config.m_pfnProgress = OnProgress;
    return config;
}

using ListSetter = int(NORVEX_CALL*)(NORVEX_HANDLE, const NORVEX_CHAR*);

void SetLists(NORVEX_HANDLE handle, ListSetter setter, const std::vector<std::u16string>& lists) {
    for (const std::u16string& list : lists) setter(handle, list.c_str());
}

void ApplyLists(NORVEX_HANDLE handle, const ScanOptions& options) {
    SetLists(handle, Norvex_SetKeyword, options.keywords);
    SetLists(handle, Norvex_SetExcludeKeyword, options.exclude_keywords);
    SetLists(handle, Norvex_SetDocFileType, options.doc_types);
    SetLists(handle, Norvex_SetImgFileType, options.img_types);
    SetLists(handle, Norvex_SetZipFileType, options.zip_types);
    SetLists(handle, Norvex_SetExcludePath, options.exclude_paths);
    if (!options.date_from.empty() || !options.date_to.empty()) {
        Norvex_SetDateTime(handle, options.date_from.c_str(), options.date_to.c_str());
    }
}

void ScanSingleFiles(NORVEX_HANDLE handle, const ScanOptions& options) {
    for (const std::u16string& path : options.paths) {
        if (g_stop_signal != 0) break;
        Norvex_ParseFile(handle, path.c_str(), path.c_str(), 0);
    }
}

// Background scan: the library's walker sleeps a few seconds before and after
// the walk; the walk is over when Norvex_IsScaning turns 0.
bool ScanInBackground(NORVEX_HANDLE handle, const ScanOptions& options) {
    for (const std::u16string& path : options.paths) Norvex_SetScanPath(handle, path.c_str());
    if (Norvex_StartScan(handle) != 1) return false;
    while (Norvex_IsScaning(handle) == 1 && g_stop_signal == 0) {
        std::this_thread::sleep_for(kPollInterval);
    }
    Norvex_StopScan(handle);
    return true;
}

}  // namespace

int RunScan(const ScanOptions& options, ConsoleOutput& output) {
    ScannerHandle scanner;
    if (scanner.get() == nullptr) {
        std::fprintf(stderr, "norvex-scan: the library could not create a scanner handle\n");
        return kExitLibraryFailure;
    }
    if (!scanner.Initialise(MakeConfig(options, output))) {
        std::fprintf(stderr,
                     "norvex-scan: the library could not be initialised (is its working folder "
                     "writable? see --base-folder)\n");
        return kExitLibraryFailure;
    }
    ApplyLists(scanner.get(), options);
    InstallStopSignals();
    if (options.single_files) {
        ScanSingleFiles(scanner.get(), options);
    } else if (!ScanInBackground(scanner.get(), options)) {
        std::fprintf(stderr, "norvex-scan: the library could not start the scan\n");
        return kExitLibraryFailure;
    }
    const int stop_signal = g_stop_signal;
    output.Finish(stop_signal != 0);
    if (stop_signal != 0) return kExitSignalBase + stop_signal;
    return output.malformed_records() > 0 ? kExitLibraryFailure : kExitDone;
}

}  // namespace nxscan
