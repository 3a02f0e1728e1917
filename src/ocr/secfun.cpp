// SetLocalSecurity: the owner-only security the channel's objects are created with.
#include "log/log.h"
#include "ocr/share_mem.h"

namespace norvex {

// Builds owner-only security through BuildOwnerOnly and reduces the outcome to 1 or 0, logging a
// failure with a text chosen by the step that failed.
NX_LOG_UNIT("secfun");

namespace {

// Each text is a format string with a single %d, which SetLocalSecurity fills with the error code.
const nxchar* FailureMessage(platform::SecurityStep step) {
    switch (step) {
        case platform::SecurityStep::AllocateSid: return NX("AllocateAndInitializeSid Failed, Error %d.\n");
        case platform::SecurityStep::BuildAccessList: return NX("SetEntriesInAcl Failed, Error %d.\n");
        case platform::SecurityStep::AllocateDescriptor: return NX("LocalAlloc Failed, Error %d.\n");
        case platform::SecurityStep::InitializeDescriptor:
            return NX("InitializeSecurityDescriptor Failed, Error %d.\n");
        // Shares the return below the switch, so a value outside the enum also yields a valid
        // format string.
        case platform::SecurityStep::SetAccessList: break;
    }
    return NX("SetSecurityDescriptorDacl Failed, Error %d.\n");
}

}  // namespace

int SetLocalSecurity(platform::ObjectSecurity& security, uint32_t access_mask) {
    platform::SecurityStep failed_step = platform::SecurityStep::AllocateSid;
    const int error = security.BuildOwnerOnly(access_mask, failed_step);
    // The convention flips here: error 0 becomes 1 for the caller.
    if (error == 0) return 1;
    NX_LOG(LOG_E, "SetLocalSecurity", FailureMessage(failed_step), error);
    return 0;
}

}  // namespace norvex
