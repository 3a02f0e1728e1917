// CNorvex's companion lookup and its endings of companion programs and automation-started Office instances at scan start and stop.
#include "companion_clients/process_func.h"
#include "engine/norvex.h"
#include "ocr/share_mem.h"

namespace norvex {

void CNorvex::EndStrayOfficeInstances() {
    TerminateSvchostChildrenByName({NX("WINWORD.EXE"), NX("POWERPNT.EXE"), NX("EXCEL.EXE")});
}

void CNorvex::EndCompanionPrograms() {
    TerminateProcessesByName({NX("Mossel.dll"), NX("Kavrin.dll"), NX("Pylith.dll")}, {folders_.host, folders_.companion});
}

nxstring CNorvex::CompanionPath(const nxstring& file_name) const {
    return FindCompanionProgram(folders_.companion, folders_.host, file_name);
}

void CNorvex::EndCompanions() {
    EndCompanionPrograms();
    EndStrayOfficeInstances();
    // A parse thread waiting for the OCR companion's answer wakes at once.
    if (share_mem_ != nullptr) share_mem_->SignalEvent();
}

}  // namespace norvex
