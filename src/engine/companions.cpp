// CNorvex's endings of companion programs and automation-started Office instances at scan start and stop.
#include "companion/ocr_process.h"
#include "companion/process_func.h"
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

void CNorvex::EndCompanions() {
    EndCompanionPrograms();
    EndStrayOfficeInstances();
    // A thread waiting for a recogniser's answer wakes at once.
    recognizers_->Wake();
}

}  // namespace norvex
