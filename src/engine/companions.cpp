// CNorvex's endings of the companion programs and automation Office servers it started, at scan start and stop.
#include "engine/norvex.h"
#include "ocr/share_mem.h"

namespace norvex {

void CNorvex::EndStrayOfficeInstances() { office_servers_.EndAll(); }

void CNorvex::EndCompanionPrograms() { companion_children_.EndAll(); }

void CNorvex::EndCompanions() {
    // The Office servers are left to their threads, which quit them on their way out; a server
    // that does not answer is ended by its call limit, and one left over by the next start.
    EndCompanionPrograms();
    // A parse thread waiting for the OCR companion's answer wakes at once.
    if (share_mem_ != nullptr) share_mem_->SignalEvent();
}

}  // namespace norvex
