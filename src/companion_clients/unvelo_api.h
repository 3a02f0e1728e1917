// The engine's side of the archive library Unvelo.dll: its loader and the guarded extraction call.
#pragma once

#include "protocol/archive_abi.h"

namespace norvex {

// Loads "Unvelo.dll" once per process, at the first of these calls, and looks up its entry
// points; 0 when it cannot be loaded.
int Unvelo_Load();

// Calls the library's E7zExtract; 0 when the library or the entry point is missing.
int E7zExtract(UnveloRequest* request);

// True when the loaded library has the streamed extraction E7zStream.
bool E7zCanStream();
// Calls the library's E7zStream; 0 when it is missing.
int E7zStream(UnveloRequest* request, const UnveloStreamCalls* calls);

}  // namespace norvex
