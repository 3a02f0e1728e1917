// The common argument check of the exports, the live handles, and the guard that keeps exceptions out of the host.
#pragma once

#include <memory>

#include "engine/norvex.h"

namespace norvex {

// Writes "Invalid Parameter!\n" at level E under the export's name and line.
void LogInvalidParameter(const nxchar* function, int line);
// Writes "Exception caught!\n" at level E under the export's name and line.
void LogException(const nxchar* function, int line);

// A new engine entered in the set of live handles; null when out of memory.
NORVEX_HANDLE MakeEngineHandle();
// The engine behind a live handle; null (after logging the rejection) for a null,
// freed or unknown handle.
CNorvex* EngineOf(NORVEX_HANDLE handle, const nxchar* function, int line);
// Takes a live handle out of the set and hands its engine to the caller, who frees it;
// null (after logging the rejection) for a handle not live, so a second free is refused.
std::unique_ptr<CNorvex> TakeEngine(NORVEX_HANDLE handle, const nxchar* function, int line);

// Writes "Scan running, refused!\n" at level W under the export's name and line.
void LogRefusedWhileWalking(const nxchar* function, int line);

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
// live handle.
template <typename Body>
int WithEngine(NORVEX_HANDLE handle, const nxchar* function, int line, Body&& body) noexcept {
    return Guarded(function, line, [&] {
        CNorvex* engine = EngineOf(handle, function, line);
        return engine != nullptr ? body(*engine) : 0;
    });
}

// The check of the exports that change what the background walk reads (the host's lists)
// or that would walk beside it (its progress belongs to one walk): while the walk runs
// they are refused with one log line and return 0.
template <typename Body>
int WithEngineNoWalk(NORVEX_HANDLE handle, const nxchar* function, int line, Body&& body) noexcept {
    return WithEngine(handle, function, line, [&](CNorvex& engine) {
        if (!engine.WalkRunning()) return body(engine);
        LogRefusedWhileWalking(function, line);
        return 0;
    });
}

}  // namespace norvex
