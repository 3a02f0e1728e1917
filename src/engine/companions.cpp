// CNorvex's companion lookup and its endings of companion programs and automation-started Office instances at scan start and stop.
#include "companion_clients/ocr_process.h"
#include "companion_clients/process_func.h"
#include "engine/norvex.h"

namespace norvex {

void CNorvex::EndStrayOfficeInstances() {
    TerminateSvchostChildrenByName({NX("WINWORD.EXE"), NX("POWERPNT.EXE"), NX("EXCEL.EXE")});
}

void CNorvex::EndCompanionPrograms() {
    TerminateProcessesByName({NX("Mossel.dll"), NX("Kavrin.dll")}, {folders_.host, folders_.companion});
    // The OCR recognisers are this engine's own; those of other engines beside it keep running.
    recognizers_->EndAll();
}

nxstring CNorvex::CompanionPath(const nxstring& file_name) const {
    return FindCompanionProgram(folders_.companion, folders_.host, file_name);
}

void CNorvex::EndCompanions() {
    EndCompanionPrograms();
    EndStrayOfficeInstances();
    // A thread waiting for a recogniser's answer wakes at once.
    recognizers_->Wake();
}

}  // namespace norvex
