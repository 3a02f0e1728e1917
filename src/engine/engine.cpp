// CNorvex construction, initialisation with its working folders, uninitialisation, the stop check and the pause gate.

#include "companion/process_func.h"
#include "engine/norvex.h"
#include "log/log.h"
#include "ocr/share_mem.h"
#include "text/convert.h"

NX_LOG_UNIT("norvex");

namespace {

// Error code logged when the parse contexts cannot be allocated.

nxstring WithSeparator(const nxstring& folder) {
    if (!folder.empty() && folder.back() == kPathSeparator) return folder;
    return folder + kPathSeparator;
}

// Empties and removes a working folder; a symbolic link in its place is removed as a link.
void RemoveWorkingFolder(const nxstring& path) {
    if (platform::GetFileStatus(path).is_symlink) {
        platform::DeleteFile(path);
        return;
    }
    DeleteFolderContents(path);
    platform::RemoveFolder(path);
}

// The temporary name becomes one folder name below the base folder; it must not climb out of it.
bool IsPlainName(const nxchar* name) {
    for (const nxchar* p = name; *p != 0; ++p) {
        if (*p == kPathSeparator || *p == NX('/')) return false;
    }
    return true;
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
    share_mem_ = FileMapOpen();
}

CNorvex::~CNorvex() {
    Uninitialize();
    if (share_mem_ != nullptr) {
        share_mem_->Close();
        delete share_mem_;
        share_mem_ = nullptr;
    }
}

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
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("Flag = 0x%08X\n"), config->Flag);
    if (config->Flag != 0) flag_ = config->Flag;

    context_ = config->m_pContext;
    on_result_ = config->m_pfnResult;
    on_pause_ = config->m_pfnPause;
    on_stop_ = config->m_pfnStop;
    on_progress_ = config->m_pfnProgress;
    m_nMaxFileSize = config->m_nMaxFileSize;
    m_nMinFileSize = config->m_nMinFileSize;
    m_nBytesFind = config->m_nBytesFind;
    m_nMaxRecords = config->m_nMaxRecords;
    m_nMaxMatchedTimes = config->m_nMaxMatchedTimes;
    m_nMaxContentSummary = config->m_nMaxContentSummary;
    m_nTurnAngle = config->m_nTurnAngle;
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxFileSize = %d\n"), static_cast<int32_t>(m_nMaxFileSize));
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMinFileSize = %d\n"), static_cast<int32_t>(m_nMinFileSize));
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nBytesFind = %I64d\n"), static_cast<long long>(m_nBytesFind));
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxRecords = %d\n"), m_nMaxRecords);
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxMatchedTimes = %d\n"), m_nMaxMatchedTimes);
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nMaxContentSummary = %d\n"), m_nMaxContentSummary);
    NX_LOG(LOG_I, "CNorvex::Initialize", NX("m_nTurnAngle = %d\n"), static_cast<int>(m_nTurnAngle));

    if (!PrepareWorkingFolders(config->m_pszBaseFolder, config->m_pszTempName)) return 0;

    const nxstring executable = platform::ExecutablePath();
    const size_t last_separator = executable.rfind(kPathSeparator);
    host_folder_ = last_separator == nxstring::npos ? nxstring() : executable.substr(0, last_separator + 1);
    windows_folder_ = WithSeparator(platform::WindowsFolder());

    SetExcludePath(windows_folder_.c_str());
    SetExcludePath(temp_root_.c_str());
    SetExcludePath(host_folder_.c_str());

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
    if (base_folder != nullptr && *base_folder != 0) {
        base_folder_ = base_folder;
        companion_folder_ = WithSeparator(base_folder_) + NX("~NXTMP");
        default_base_ = 0;
    } else {
        base_folder_ = platform::DefaultBaseFolder();
        companion_folder_.clear();
        if (!CreateHiddenFolder(base_folder_)) return false;
        default_base_ = 1;
    }

    temp_root_ = WithSeparator(base_folder_) + NX("~NX") + temp_name;
    RemoveWorkingFolder(temp_root_);
    if (!CreateHiddenFolder(temp_root_)) return false;

    extract_root_ = temp_root_ + kPathSeparator + NX("~NX") + NX("EXTRACTTEMP");
    const int error = CreateWorkingFolder(extract_root_);
    if (error != 0) {
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("CreateDirectory(%ws) Failed, Error %d.\n"), extract_root_.c_str(),
               error);
        return false;
    }
    return true;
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
    RequestStop();
    queue_.Clear();
    for (const nxchar* name : {NX("Kavrin.dll"), NX("Mossel.dll"), NX("Pylith.dll")}) TerminateProcessByNameW(name);
    // A host that did not stop its scan first: the threads end on the stop flag before
    // their contexts and the lists they read are released.
    if (ScanThreadsRunning()) {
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
    if (!temp_root_.empty()) {
        RemoveWorkingFolder(temp_root_);
        temp_root_.clear();
        extract_root_.clear();
    }
    if (default_base_ != 0) {
        RemoveWorkingFolder(base_folder_);
        default_base_ = 0;
    }

    current_scan_path_ = nullptr;
    estimate_tick_ = 0;
    estimated_percent_ = 0;
    hit_count_ = 0;
    scanned_count_ = 0;
    encrypted_count_ = 0;
    initialized_ = 0;
    return 1;
}

void CNorvex::RequestStop() {
    stop_.exchange(1);
    stop_event_.Set();
}

int CNorvex::IsStopScan() {
    if (stop_.load() != 0) return 1;
    if (on_stop_ != nullptr && on_stop_(context_) != 0) {
        stop_.exchange(1);
        return 1;
    }
    return 0;
}

void CNorvex::WaitWhilePaused() {
    if (on_pause_ == nullptr || on_pause_(context_) == 0) return;
    for (;;) {
        if (stop_.load() != 0) return;
        if (on_stop_ != nullptr && on_stop_(context_) != 0) {
            stop_.exchange(1);
            return;
        }
        platform::SleepMs(100);
        if (on_pause_(context_) == 0) return;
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

int DeleteFolderContents(const nxstring& folder) {
    if (platform::GetFileStatus(folder).is_symlink) return 1;
    std::vector<platform::DirectoryEntry> entries;
    if (platform::ListDirectory(folder, NX("*"), entries) != 0) return 1;
    const nxstring prefix = WithSeparator(folder);
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.name == NX(".") || entry.name == NX("..")) continue;
        const nxstring path = prefix + entry.name;
        if (entry.status.is_symlink) {
            platform::DeleteFile(path);
        } else if (entry.status.is_directory) {
            if (entry.name[0] == NX('.')) continue;
            DeleteFolderContents(path);
            platform::RemoveFolder(path);
        } else {
            platform::SetNormalAttributes(path);
            platform::DeleteFile(path);
        }
    }
    return 1;
}

int IsWinPEAt(const nxstring& system_folder, bool (*is_file)(const nxstring& path)) {
    const nxstring probe = WithSeparator(system_folder) + NX("PECMD.EXE");
    const nxstring marker = nxstring(NX(":")) + kPathSeparator + NX("WXPE") + kPathSeparator;
    if (probe.size() > 1 && StartsWithNoCase(probe.substr(1), marker)) return 1;
    return is_file(probe) ? 1 : 0;
}

int IsWinPE() { return IsWinPEAt(platform::SystemFolder(), IsExistingFile); }
