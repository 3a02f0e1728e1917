// The converter companion's command line, its time-out by source size, and the companion lookup with its start-up check.
#include "companion/process_func.h"
#include "engine/companion_source.h"
#include "engine/norvex.h"
#include "log/log.h"
#include "platform/platform.h"
#include "text/paths.h"

namespace norvex {

// Runs the converter companion for one file and reduces the outcome to 1 or 0. TransFileProcess
// builds the command line, leaving out the switch of a null source or destination, and takes its
// time limit from ConverterTimeoutMs.
NX_LOG_UNIT("norvex");

uint32_t ConverterTimeoutMs(const nxstring* source) {
    uint64_t size = 0;
    if (source != nullptr) {
        const platform::FileStatus status = platform::GetFileStatus(*source);
        if (status.exists && !status.is_directory) size = status.size;
    }
    uint32_t seconds = 60;
    // The bounds are exclusive: 307199 bytes give 10 seconds, 307200 give 20, and 10485760 or more
    // keep 60. A null, missing or directory source counts as size 0, so 10 seconds.
    if (size < 307200) seconds = 10;
    else if (size < 1048576) seconds = 20;
    else if (size < 10485760) seconds = 30;
    return seconds * 1000;
}

std::vector<nxstring> CNorvex::CompanionFolders() const {
    // The companion and host folders first, then where the library itself was loaded from and
    // the installed companion folder, so that a host embedding the library finds them too.
    return {folders_.companion, folders_.host, platform::LibraryFolder(), nxstring(NX(NORVEX_COMPANION_DIR))};
}

nxstring CNorvex::CompanionPath(const nxstring& file_name) const {
    const nxstring found = FindTrustedCompanion(CompanionFolders(), file_name);
    // None anywhere: the host folder's name, whose start fails and is reported.
    return found.empty() ? folders_.host + file_name : found;
}

namespace {

// Each companion program and what is lost without it.
struct CompanionFeature {
    const nxchar* file_name;
    const nxchar* features;
};
constexpr CompanionFeature kCompanionFeatures[] = {
    {NX("Kavrin.dll"), NX("PDF, Word, Excel, PowerPoint, WPS, OpenDocument, RTF and EML documents")},
    {NX("Tessvar.dll"), NX("MSG messages")},
};

}  // namespace

void CNorvex::FindCompanions() {
    const std::vector<nxstring> folders = CompanionFolders();
    for (const CompanionFeature& companion : kCompanionFeatures) {
        if (!FindTrustedCompanion(folders, companion.file_name).empty()) continue;
        NX_LOG(LOG_E, "CNorvex::Initialize", NX("Companion %ws not found, no text from %ws.\n"), companion.file_name,
               companion.features);
    }
    // The OCR companions lie in "res" and "res8" below one folder; the companion folder is not
    // among the places, as the OCR bridge never looked there.
    folders_.ocr = folders_.host;
    const std::vector<nxstring> ocr_places(folders.begin() + 1, folders.end());
    for (const nxstring& folder : ocr_places) {
        if (folder.empty()) continue;
        const nxstring gen8 = nxstring(NX("res8")) + kPathSeparator + NX("Pylith.dll");
        const nxstring gen6 = nxstring(NX("res")) + kPathSeparator + NX("Pylith.dll");
        if (!FindTrustedCompanion({folder}, gen8).empty() || !FindTrustedCompanion({folder}, gen6).empty()) {
            folders_.ocr = WithSeparator(folder);
            return;
        }
    }
    NX_LOG(LOG_E, "CNorvex::Initialize", NX("Companion %ws not found, no text from %ws.\n"), NX("Pylith.dll"),
           NX("images"));
}

int CNorvex::TransFileProcess(const nxstring* destination, const nxchar* conversion_switch, const nxstring* source) {
    // No conversion starts after a stop; one that starts while the stop comes is ended at once.
    if (IsStopScan()) return 0;
    CommandLine command(CompanionPath(NX("Kavrin.dll")));
    command.AddSwitch(conversion_switch);
    const CompanionSource input(folders_.temp_root, source != nullptr ? *source : nxstring());
    if (source != nullptr && input.path().empty()) {
        NX_LOG(LOG_E, "CNorvex::TransFileProcess", NX("CopyFileW Failed!\n"));
        return 0;
    }
    if (source != nullptr) command.AddSwitch(NX("/src_file")).AddPath(input.path());
    if (destination != nullptr) command.AddSwitch(NX("/dst_file")).AddPath(*destination);
    command.AddSwitch(NX("/tmp_path")).AddPath(folders_.temp_root);
    if (CreateDebugProcessW(command, ConverterTimeoutMs(source), nullptr, &companion_children_) == 0) {
        NX_LOG(LOG_E, "CNorvex::TransFileProcess", NX("CreateDebugProcess Failed, CommandLine = %s\n"),
               command.Text().c_str());
        return 0;
    }
    return 1;
}

}  // namespace norvex
