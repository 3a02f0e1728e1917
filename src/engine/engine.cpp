// CNorvex construction, initialisation with its working folders, uninitialisation, the stop check and the pause gate.
#include "companion_clients/ocr_process.h"
#include "companion_clients/process_func.h"
#include "engine/norvex.h"
#include "log/format.h"
#include "log/log.h"
#include "routes/conversion_steps.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

static_assert(OcrRecognizers::kCount == CNorvex::kParseThreadCount, "one OCR recogniser per parse thread");

// The temporary name becomes one folder name below the base folder; it must not climb out of it.
bool IsPlainName(const nxchar* name) {
    for (const nxchar* p = name; *p != 0; ++p) {
        if (*p == kPathSeparator || *p == NX('/')) return false;
    }
    return true;
}

// "<base>/~NXTMP" for a base folder the host names; empty for the default one.
nxstring CompanionFolderOf(const nxchar* base_folder) {
    if (base_folder == nullptr || *base_folder == 0) return nxstring();
    return WithSeparator(base_folder) + NX("~NXTMP");
}

bool IsExistingFile(const nxstring& path) {
    const platform::FileStatus status = platform::GetFileStatus(path);
    return status.exists && !status.is_directory;
}

}  // namespace

CNorvex::CNorvex() {
    const int processors = platform::ProcessorCount();
    NX_LOG(LOG_W, "CNorvex::CNorvex", NX("NumberOfProcessors = %d\n"), processors);
    processor_count_ = processors > 0 ? processors : 1;

    single_context_.engine = this;
    walker_context_.engine = this;
    counter_context_.engine = this;
    recognizers_ = std::make_unique<OcrRecognizers>();
}

CNorvex::~CNorvex() { Uninitialize(); }

int CNorvex::Initialize(const ScanConfig* config) {
    NX_TRACE_ENTER("CNorvex::Initialize");
    const int result = InitializeSteps(config);
    NX_TRACE_LEAVE("CNorvex::Initialize");
    return result;
}

int CNorvex::InitializeSteps(const ScanConfig* config) {
    // The running threads read the configuration and use the parse contexts that a new initialisation replaces.
    if (ScanThreadsRunning()) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("Scan running, Initialize refused!\n"));
        return 0;
    }
    if (config == nullptr || config->m_cbSize != sizeof(ScanConfig) || config->m_pszTempName == nullptr ||
        !IsPlainName(config->m_pszTempName)) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("Invalid Parameter!\n"));
        return 0;
    }
    // From here on the working state changes; until every step succeeds the engine is not initialised,
    // also when an earlier initialisation had succeeded.
    initialized_ = 0;
    const nxstring executable = platform::ExecutablePath();
    const size_t last_separator = executable.rfind(kPathSeparator);
    folders_.host = last_separator == nxstring::npos ? nxstring() : executable.substr(0, last_separator + 1);
    folders_.windows = WithSeparator(platform::WindowsFolder());
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("Flag = 0x%08X\n"), config->Flag);
    if (config->Flag != 0) settings_.flag = config->Flag;

    callbacks_.context = config->m_pContext;
    callbacks_.on_result = config->m_pfnResult;
    callbacks_.on_pause = config->m_pfnPause;
    callbacks_.on_stop = config->m_pfnStop;
    callbacks_.on_progress = config->m_pfnProgress;
    settings_.max_file_size = config->m_nMaxFileSize;
    settings_.min_file_size = config->m_nMinFileSize;
    settings_.bytes_find = config->m_nBytesFind;
    settings_.max_records = config->m_nMaxRecords;
    settings_.max_matched_times = config->m_nMaxMatchedTimes;
    settings_.max_content_summary = config->m_nMaxContentSummary;
    settings_.turn_angle = config->m_nTurnAngle;
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxFileSize = %d\n"), static_cast<int32_t>(settings_.max_file_size));
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMinFileSize = %d\n"), static_cast<int32_t>(settings_.min_file_size));
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nBytesFind = %I64d\n"), static_cast<long long>(settings_.bytes_find));
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxRecords = %d\n"), settings_.max_records);
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxMatchedTimes = %d\n"), settings_.max_matched_times);
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxContentSummary = %d\n"), settings_.max_content_summary);
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nTurnAngle = %d\n"), static_cast<int>(settings_.turn_angle));

    if (!PrepareWorkingFolders(config->m_pszBaseFolder, config->m_pszTempName)) return 0;
    FindCompanions();

    // The recognisers' channels are named after the temporary root, which is this engine's alone.
    recognizers_->Configure(Ocr8ProgramPath(folders_.host), folders_.temp_root);

    SetExcludePath(folders_.windows.c_str());
    SetExcludePath(folders_.temp_root.c_str());
    SetExcludePath(folders_.host.c_str());

    // A second initialisation replaces (and releases) the contexts of the first one.
    std::unique_ptr<CThreadContext[]> contexts(new (std::nothrow) CThreadContext[kParseThreadCount]);
    if (contexts == nullptr) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("new NORVEXTHREADCONTEXT Failed, Error %d.\n"), platform::kErrorNoMemory);
        return 0;
    }
    for (int i = 0; i < kParseThreadCount; ++i) {
        contexts[i].engine = this;
        contexts[i].queue = &queue_;
        contexts[i].thread_index = i;
    }
    parse_contexts_ = std::move(contexts);

    single_context_.engine = this;
    walker_context_.engine = this;
    counter_context_.engine = this;
    winpe_ = IsWinPE();
    // A fresh initialisation starts without the stop request an earlier uninitialisation left behind.
    stop_.exchange(0);
    stop_event_.Reset();
    initialized_ = 1;
    return 1;
}

bool CNorvex::PrepareWorkingFolders(const nxchar* base_folder, const nxchar* temp_name) {
    folders_.companion = CompanionFolderOf(base_folder);
    if (base_folder != nullptr && *base_folder != 0) {
        folders_.base = base_folder;
        folders_.default_base = 0;
    } else {
        if (!PrepareDefaultBase()) return false;
        folders_.default_base = 1;
    }

    // The temporary root is locked before it is emptied: a second user of the same
    // root (the same temporary name) is refused instead of losing its files to this one.
    const nxstring temp_root = PrivateTempRoot(WithSeparator(folders_.base) + NX("~NX") + temp_name);
    if (!CreateHiddenFolder(temp_root)) return false;
    const int lock_error = folders_.temp_root_lock.Acquire(temp_root);
    if (lock_error != 0) {
        if (lock_error == platform::kErrorLockBusy) {
            NX_LOG(LOG_E, "CNorvex::Initialize", NX("%ws in use by another handle, Initialize refused!\n"),
                   temp_root.c_str());
        } else {
            NX_LOG(LOG_E, "CNorvex::Initialize", NX("Lock(%ws) Failed, Error %d.\n"), temp_root.c_str(), lock_error);
        }
        return false;
    }
    folders_.temp_root = temp_root;
    // The root is this engine's now: whatever an engine that died with it left running goes.
    const nxstring records = WithSeparator(temp_root) + NX("~NXPROCESSES");
    const nxstring children_record = records + kPathSeparator + NX("companions");
    const nxstring office_record = records + kPathSeparator + NX("office");
    CompanionChildren::EndRecordedStrays(children_record);
    CompanionChildren::EndRecordedStrays(office_record);
    DeleteFolderContents(folders_.temp_root);
    const int records_error = CreateWorkingFolder(records);
    if (records_error != 0) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("CreateDirectory(%ws) Failed, Error %d.\n"), records.c_str(),
               records_error);
        return false;
    }
    companion_children_.RecordIn(children_record);
    office_servers_.RecordIn(office_record);

    folders_.extract_root = folders_.temp_root + kPathSeparator + NX("~NX") + NX("EXTRACTTEMP");
    const int error = CreateWorkingFolder(folders_.extract_root);
    if (error != 0) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("CreateDirectory(%ws) Failed, Error %d.\n"), folders_.extract_root.c_str(),
               error);
        return false;
    }
    return true;
}

nxstring CNorvex::PrivateTempRoot(const nxstring& wanted) {
    if (platform::GetFileStatus(wanted).is_symlink) platform::DeleteFile(wanted);
    if (CreateWorkingFolder(wanted) != kErrorUnsafeFolder) return wanted;
    // Made first by another user in a shared base folder: a name of this user's own serves instead.
    for (int n = 1; n < 1000; ++n) {
        const nxstring fresh = wanted + FormatText(NX("-%d"), n);
        if (platform::GetFileStatus(fresh).is_symlink) continue;
        if (CreateWorkingFolder(fresh) == kErrorUnsafeFolder) continue;
        NX_LOG(LOG_W, "CNorvex::Initialize", NX("%ws is not ours, using %ws.\n"), wanted.c_str(), fresh.c_str());
        return fresh;
    }
    return wanted;   // refused below with its CreateDirectory line
}

bool CNorvex::PrepareDefaultBase() {
    folders_.base = platform::DefaultBaseFolder();
    const int error = CreateWorkingFolder(folders_.base);
    if (error == kErrorUnsafeFolder) {
        // Made first by another user: this user's own base folder serves instead.
        const nxstring fallback = platform::UserBaseFolder();
        NX_LOG(LOG_W, "CNorvex::Initialize", NX("%ws is not ours, using %ws.\n"), folders_.base.c_str(),
               fallback.c_str());
        if (fallback.empty()) return false;
        folders_.base = fallback;
    }
    return CreateHiddenFolder(folders_.base);
}

bool CNorvex::CreateHiddenFolder(const nxstring& path) {
    int error = CreateWorkingFolder(path);
    if (error != 0) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("CreateDirectory(%ws) Failed, Error %d.\n"), path.c_str(), error);
        return false;
    }
    error = platform::SetHidden(path);
    if (error != 0) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("SetFileAttributes(%ws) Failed, Error %d.\n"), path.c_str(), error);
    }
    return true;
}

int CNorvex::Uninitialize() {
    // Asked before the stop, which the threads answer at once.
    const bool scan_running = ScanThreadsRunning();
    RequestStop();
    queue_.Clear();
    EndCompanionPrograms();
    // A host that did not stop its scan first: the threads end on the stop flag before
    // their contexts and the lists they read are released.
    if (scan_running) {
        NX_LOG(LOG_W, "CNorvex::Uninitialize", NX("Scan running, waiting for its threads!\n"));
        WaitScanThreadsEnded();
    }
    parse_contexts_.reset();

    SetScanPath(nullptr);
    SetDocFileType(nullptr);
    SetImgFileType(nullptr);
    SetZipFileType(nullptr);
    SetKeyword(nullptr);
    SetExcludePath(nullptr);

    // Each folder is removed once: a later call (the destructor after an explicit
    // uninitialisation) must not empty a folder another handle may have made since.
    if (!folders_.temp_root.empty()) {
        // What still runs (an Office server of a thread that has not ended) stays listed until the root goes.
        DeleteFolderContents(folders_.temp_root);
        companion_children_.RecordIn(nxstring());
        office_servers_.RecordIn(nxstring());
        folders_.temp_root_lock.Release();
        platform::RemoveFolder(folders_.temp_root);
        folders_.temp_root.clear();
        folders_.extract_root.clear();
    }
    // The default base folder is shared by the temporary roots of every handle: it is
    // removed only once empty, so the roots other handles still use are kept.
    if (folders_.default_base != 0) {
        platform::RemoveFolder(folders_.base);
        folders_.default_base = 0;
    }

    progress_.scan_path = nullptr;
    progress_.estimate_tick = 0;
    progress_.estimated_percent = 0;
    counters_.hits = 0;
    counters_.scanned = 0;
    counters_.encrypted = 0;
    initialized_ = 0;
    return 1;
}

void CNorvex::RequestStop() {
    stop_.exchange(1);
    stop_event_.Set();
    queue_.Wake();
}

int CNorvex::IsStopScan() {
    if (stop_.load() != 0) return 1;
    if (callbacks_.on_stop != nullptr && callbacks_.on_stop(callbacks_.context) != 0) {
        stop_.exchange(1);
        return 1;
    }
    return 0;
}

void CNorvex::Pace(uint32_t ms) {
    if (Paced()) platform::SleepMs(ms);
}

void CNorvex::WaitWhilePaused() {
    if (callbacks_.on_pause == nullptr || callbacks_.on_pause(callbacks_.context) == 0) return;
    for (;;) {
        if (stop_.load() != 0) return;
        if (callbacks_.on_stop != nullptr && callbacks_.on_stop(callbacks_.context) != 0) {
            stop_.exchange(1);
            return;
        }
        platform::SleepMs(100);
        if (callbacks_.on_pause(callbacks_.context) == 0) return;
    }
}

// An existing working folder that is a link, no directory or someone else's is refused with
// "permission denied": the engine will not empty or fill it.
const int kErrorUnsafeFolder = platform::kErrorAccessDenied;

int CreateWorkingFolder(const nxstring& path) {
    const int error = platform::CreateFolder(path);
    if (error != platform::kErrorAlreadyExists) return error;
    return platform::IsOwnedRealDirectory(path) ? 0 : kErrorUnsafeFolder;
}

int IsWinPEAt(const nxstring& system_folder, bool (*is_file)(const nxstring& path)) {
    const nxstring probe = WithSeparator(system_folder) + NX("PECMD.EXE");
    const nxstring marker = nxstring(NX(":")) + kPathSeparator + NX("WXPE") + kPathSeparator;
    if (probe.size() > 1 && StartsWithNoCase(probe.substr(1), marker)) return 1;
    return is_file(probe) ? 1 : 0;
}

int IsWinPE() { return IsWinPEAt(platform::SystemFolder(), IsExistingFile); }

}  // namespace norvex
