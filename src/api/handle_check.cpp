// The common argument check of the exports: a handle's engine, or the logged rejection.
#include "api/handle_check.h"

#include "log/log.h"

NX_LOG_UNIT("NorvexDll");

void LogInvalidParameter(const nxchar* function, int line) {
    LogPrefix(LOG_E, kLogUnit, line, function);
    LogMessage(NX("Invalid Parameter!\n"));
}

CNorvex* EngineOf(NORVEX_HANDLE handle, const nxchar* function, int line) {
    if (handle == nullptr) LogInvalidParameter(function, line);
    return reinterpret_cast<CNorvex*>(handle);
}
