// The common argument check of the exports and the guard that keeps exceptions out of the host.
#pragma once

#include "engine/norvex.h"

namespace norvex {

// Writes "Invalid Parameter!\n" at level E under the export's name and line.
void LogInvalidParameter(const nxchar* function, int line);
// Writes "Exception caught!\n" at level E under the export's name and line.
void LogException(const nxchar* function, int line);

// The engine behind a handle; null (after logging the rejection) for a null handle.
CNorvex* EngineOf(NORVEX_HANDLE handle, const nxchar* function, int line);

// Runs the body of an export. Nothing may be thrown into the host, which may be
// C: an exception (running out of memory in a setter or a scan) is logged and
// the export returns 0.
template <typename Body>
int Guarded(const nxchar* function, int line, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        LogException(function, line);
        return 0;
    }
}

// The common argument check inside the guard: the body runs with the engine of a
// non-null handle.
template <typename Body>
int WithEngine(NORVEX_HANDLE handle, const nxchar* function, int line, Body&& body) noexcept {
    return Guarded(function, line, [&] {
        CNorvex* engine = EngineOf(handle, function, line);
        return engine != nullptr ? body(*engine) : 0;
    });
}

}  // namespace norvex
