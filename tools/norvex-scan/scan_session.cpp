// Drives libnorvex.so through its public interface: handle, configuration, lists, scan, stop.
#include "scan_session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "host_system.h"
#include "html_report.h"
#include "library_warnings.h"
#include "text_codec.h"

#include "norvex/norvex.h"

namespace nxscan {
namespace {

// How often the end of a walk is looked for: a walk that ends waits no longer than this to be seen.
constexpr std::chrono::milliseconds kPollInterval(10);

// The library's strings: UTF-16 units, char16_t here and NORVEX_CHAR (wchar_t on Windows) there.
static_assert(sizeof(NORVEX_CHAR) == sizeof(char16_t), "the library's characters are UTF-16 units");
const NORVEX_CHAR* Units(const std::u16string& text) { return reinterpret_cast<const NORVEX_CHAR*>(text.c_str()); }

int NORVEX_CALL OnResult(void* context, int /*kind*/, const unsigned char* data,
                         unsigned int length) {
    static_cast<ConsoleOutput*>(context)->Record(data, length);
    return 1;
}

int NORVEX_CALL OnProgress(void* context, const NORVEX_CHAR* text, int percent, int /*scale*/) {
    static_cast<ConsoleOutput*>(context)->Progress(text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(),
                                                   percent);
    return 1;
}

int NORVEX_CALL OnStopQuery(void* /*context*/) { return StopSignal() != 0 ? 1 : 0; }

// A scanner handle, uninitialised and freed on scope exit.
class ScannerHandle {
public:
    ScannerHandle() {
        // A failed creation is stored as null, which RunScan tests through get() and which makes
        // the destructor do nothing.
        if (Norvex_MakeHandle(&handle_) != 1) handle_ = nullptr;
    }
    ~ScannerHandle() {
        if (handle_ == nullptr) return;
        // Uninitialising comes before freeing, as it still needs the handle, and is done only if
        // Initialise succeeded.
        if (initialised_) Norvex_Uninitialize(handle_);
        Norvex_FreeHandle(handle_);
    }
    // A copy would free the same handle twice.
    ScannerHandle(const ScannerHandle&) = delete;
    ScannerHandle& operator=(const ScannerHandle&) = delete;

    NORVEX_HANDLE get() const { return handle_; }
    // Initialises; the library's lines about companions it cannot find become warnings.
    bool Initialise(const ScanConfig& config) {
        CompanionWarnings warnings;
        initialised_ = CompanionWarnings::Behind([&] { return Norvex_Initilize(handle_, &config); }) == 1;
        for (const std::string& line : warnings.Take()) std::fprintf(stderr, "norvex-scan: warning: %s\n", line.c_str());
        return initialised_;
    }

private:
    NORVEX_HANDLE handle_ = nullptr;
    bool initialised_ = false;
};

ScanConfig MakeConfig(const ScanOptions& options, ConsoleOutput& output) {
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = options.base_folder.empty() ? nullptr : Units(options.base_folder);
    config.m_pszTempName = Units(options.temp_name);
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
    for (const std::u16string& list : lists) setter(handle, Units(list));
}

// -t/-g: each extension goes to the host list of the built-in list that holds it (documents
// for one that none holds), whose built-in bits the options have cleared.
void SetOnlyTypes(NORVEX_HANDLE handle, const std::vector<std::u16string>& lists) {
    for (const std::u16string& list : lists) {
        size_t start = 0;
        for (size_t bar = 0; bar != std::u16string::npos; start = bar + 1) {
            bar = list.find(u'|', start);
            const std::u16string extension = list.substr(start, bar == std::u16string::npos ? bar : bar - start);
            if (Norvex_SetFileType(handle, Units(extension)) == 0) Norvex_SetDocFileType(handle, Units(extension));
        }
    }
}

void ApplyLists(NORVEX_HANDLE handle, const ScanOptions& options) {
    SetLists(handle, Norvex_SetKeyword, options.keywords);
    SetLists(handle, Norvex_SetExcludeKeyword, options.exclude_keywords);
    SetLists(handle, Norvex_SetDocFileType, options.doc_types);
    SetLists(handle, Norvex_SetImgFileType, options.img_types);
    SetLists(handle, Norvex_SetZipFileType, options.zip_types);
    SetOnlyTypes(handle, options.only_types);
    SetLists(handle, Norvex_SetExcludePath, options.exclude_paths);
    if (!options.date_from.empty() || !options.date_to.empty()) {
        Norvex_SetDateTime(handle, options.date_from.c_str(), options.date_to.c_str());
    }
}

// The files named on the command line (and standard input), one by one on this thread;
// returns how many were scanned.
int ScanNamedFiles(NORVEX_HANDLE handle, const ScanOptions& options, ConsoleOutput& output) {
    int scanned = 0;
    for (const Operand& file : options.files) {
        if (StopSignal() != 0) break;
        Norvex_ParseFile(handle, Units(file.path), Units(file.path), 0);
        ++scanned;
    }
    if (options.read_stdin && StopSignal() == 0) {
        const StandardInputCopy input;
        if (!input.error().empty()) {
            output.Unreadable("(standard input)", input.error());
        } else {
            Norvex_ParseFile(handle, Units(FileNameToUtf16(input.path())), Units(u"(standard input)"), 0);
            ++scanned;
        }
    }
    return scanned;
}

// Background scan of the named folders; the walk is over when Norvex_IsScaning turns 0.
bool ScanFolders(NORVEX_HANDLE handle, const ScanOptions& options) {
    for (const Operand& folder : options.folders) Norvex_SetScanPath(handle, Units(folder.path));
    if (Norvex_StartScan(handle) != 1) return false;
    while (Norvex_IsScaning(handle) == 1 && StopSignal() == 0) {
        std::this_thread::sleep_for(kPollInterval);
    }
    Norvex_StopScan(handle);
    return true;
}

// "YYYY-MM-DD hh:mm:ss" in local time.
std::string LocalTimeText(std::time_t when) {
    std::tm local{};
    char text[32] = "";
    if (ToLocalTime(when, local)) std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Writes the --html report; false (and a message) when the file cannot be written whole.
bool WriteHtmlReport(const ScanOptions& options, const ConsoleOutput& output, const ReportSummary& summary) {
    const std::string page = FormatHtmlReport(summary, output.kept_records());
    std::FILE* file = OpenFile(options.html_path, "wb");
    const bool written = file != nullptr && std::fwrite(page.data(), 1, page.size(), file) == page.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    if (written && closed) return true;
    std::fprintf(stderr, "norvex-scan: could not write the report '%s': %s\n", options.html_path.c_str(),
                 std::strerror(errno));
    return false;
}

// The files the library looked at: the named ones and, after a whole walk, the walk's count
// from its closing summary; -1 when a walk was stopped before that.
int ScannedFiles(const ScanOptions& options, const ConsoleOutput& output, int named) {
    if (options.folders.empty()) return named;
    int walked = 0;
    int found = 0;
    int encrypted = 0;
    if (!ParseClosingSummary(output.closing_text(), walked, found, encrypted)) return -1;
    return named + walked;
}

}  // namespace

int RunScan(const ScanOptions& options, ConsoleOutput& output) {
    for (const auto& [path, reason] : options.operand_errors) output.Unreadable(path, reason);
    if (options.files.empty() && options.folders.empty() && !options.read_stdin) return kExitError;
    ScannerHandle scanner;
    if (scanner.get() == nullptr) {
        std::fprintf(stderr, "norvex-scan: the library could not create a scanner handle\n");
        return kExitError;
    }
    if (!scanner.Initialise(MakeConfig(options, output))) {
        std::fprintf(stderr,
                     "norvex-scan: the library could not be initialised (is its working folder "
                     "writable? see --base-folder)\n");
        return kExitError;
    }
    ApplyLists(scanner.get(), options);
    InstallStopHandler();
    ReportSummary summary;
    for (const Operand& operand : options.files) summary.scan_paths.push_back(operand.display);
    for (const Operand& operand : options.folders) summary.scan_paths.push_back(operand.display);
    if (options.read_stdin) summary.scan_paths.push_back("(standard input)");
    summary.started = LocalTimeText(std::time(nullptr));
    const auto start = std::chrono::steady_clock::now();
    const int named = ScanNamedFiles(scanner.get(), options, output);
    if (!options.folders.empty() && StopSignal() == 0 && !ScanFolders(scanner.get(), options)) {
        std::fprintf(stderr, "norvex-scan: the library could not start the scan\n");
        return kExitError;
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int stop_signal = StopSignal();
    summary.interrupted = stop_signal != 0;
    summary.scanned = ScannedFiles(options, output, named);
    summary.encrypted = output.encrypted_files();
    summary.keywords = options.keyword_texts;
    summary.exclude_keywords = options.exclude_keyword_texts;
    summary.exclude_paths = options.exclude_path_texts;
    summary.types = options.type_texts;
    summary.flag = options.flag;
    summary.unreadable = output.unreadable_paths();
    output.Finish(summary.interrupted, summary.scanned);
    const bool report_ok = options.html_path.empty() || WriteHtmlReport(options, output, summary);
    if (stop_signal != 0) return kExitSignalBase + stop_signal;
    const bool found = output.files_with_hits() > 0;
    if (found && options.output == OutputMode::Quiet) return kExitFound;
    if (!report_ok || output.malformed_records() > 0 || !output.unreadable_paths().empty()) return kExitError;
    return found ? kExitFound : kExitNothingFound;
}

}  // namespace nxscan
