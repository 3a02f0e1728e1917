// The common argument check of the exports and the message of a caught exception.
#include "api/handle_check.h"

#include "log/log.h"

namespace norvex {

NX_LOG_UNIT("NorvexDll");

void LogInvalidParameter(const nxchar* function, int line) {
    LogPrefix(LOG_E, kLogUnit, line, function);
    LogMessage(NX("Invalid Parameter!\n"));
}

void LogException(const nxchar* function, int line) {
    LogPrefix(LOG_E, kLogUnit, line, function);
    LogMessage(NX("Exception caught!\n"));
}

CNorvex* EngineOf(NORVEX_HANDLE handle, const nxchar* function, int line) {
    if (handle == nullptr) LogInvalidParameter(function, line);
    return reinterpret_cast<CNorvex*>(handle);
}

}  // namespace norvex
