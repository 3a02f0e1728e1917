// The common argument check of the exports: a handle's engine, or the logged rejection.
#pragma once

#include "engine/norvex.h"

// Writes "Invalid Parameter!\n" at level E under the export's name and line.
void LogInvalidParameter(const nxchar* function, int line);

// The engine behind a handle; null (after logging the rejection) for a null handle.
CNorvex* EngineOf(NORVEX_HANDLE handle, const nxchar* function, int line);
