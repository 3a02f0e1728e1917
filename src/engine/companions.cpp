// CNorvex's companion lookup with its start-up check, and its endings of the companion programs and automation Office servers it started, at scan start and stop.
#include "companion_clients/ocr_process.h"
#include "companion_clients/process_func.h"
#include "engine/norvex.h"
#include "log/log.h"
#include "platform/platform.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

void CNorvex::EndStrayOfficeInstances() { office_servers_.EndAll(); }

void CNorvex::EndCompanionPrograms() {
    companion_children_.EndAll();
    // The OCR recognisers are this engine's own; those of other engines beside it keep running.
    recognizers_->EndAll();
}

std::vector<nxstring> CNorvex::CompanionFolders() const {
    // The companion and host folders first, then where the library itself was loaded from and
    // the installed companion folder, so that a host embedding the library finds them too.
    // The installed companion folder lies below the library's own ("lib/norvex" beside
    // "lib/libnorvex.so.1"), so any installation prefix finds it.
    const nxstring library = platform::LibraryFolder();
    const nxstring installed = library.empty() ? nxstring() : JoinPath(library, NX(NORVEX_COMPANION_SUBDIR));
    return {folders_.companion, folders_.host, library, installed};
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

void CNorvex::EndCompanions() {
    // The Office servers are left to their threads, which quit them on their way out; a server
    // that does not answer is ended by its call limit, and one left over by the next start.
    EndCompanionPrograms();
    // A thread waiting for a recogniser's answer wakes at once.
    recognizers_->Wake();
}

}  // namespace norvex
