// The process-wide state of the archive library: loaded at attach, read by every extraction afterwards.
#include "companion_clients/unvelo_api.h"

#include "log/log.h"
#include "platform/module.h"

namespace norvex {

NX_LOG_UNIT("UnveloAPI");

namespace {

// Written only by Unvelo_Load during the attach, before any scan thread exists.
struct UnveloLibrary {
    platform::ModuleHandle module = nullptr;
    void* entry_points[4] = {};
    void* stream_entry = nullptr;   // E7zStream, which older builds of the library lack
};

UnveloLibrary& Library() {
    static UnveloLibrary library;
    return library;
}

const char* const kEntryPointNames[4] = {"E7zArchive", "E7zExtract", "E7zList", "E7zExtractFile"};
constexpr int kExtractEntry = 1;

}  // namespace

int Unvelo_Load() {
    UnveloLibrary& library = Library();
    int error = 0;
    if (library.module == nullptr) {
        library.module = platform::LoadModuleBesideLibrary(NX("Unvelo.dll"), error);
        if (library.module == nullptr) {
            NX_LOG(LOG_E, "Unvelo_Load", NX("LoadLibrary(\"%s\") Failed, Error %d.\n"), NX("Unvelo.dll"), error);
            return 0;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (library.entry_points[i] != nullptr) continue;
        library.entry_points[i] = platform::ModuleEntryPoint(library.module, kEntryPointNames[i], error);
        if (library.entry_points[i] == nullptr) {
            NX_LOG(LOG_E, "Unvelo_Load", NX("GetProcAddress(\"%S\") Failed, Error %d.\n"), kEntryPointNames[i], error);
        }
    }
    // Optional: without it every member is extracted to disk, as before.
    if (library.stream_entry == nullptr) library.stream_entry = platform::ModuleEntryPoint(library.module, "E7zStream", error);
    return 1;
}

bool E7zCanStream() { return Library().stream_entry != nullptr; }

int E7zStream(UnveloRequest* request, const UnveloStreamCalls* calls) {
    void* entry = Library().stream_entry;
    return entry != nullptr ? reinterpret_cast<UnveloStreamFunction>(entry)(request, calls) : 0;
}

int E7zExtract(UnveloRequest* request) {
    const UnveloLibrary& library = Library();
    if (library.module == nullptr) {
        NX_LOG(LOG_E, "E7zExtract", NX("Invalid Handle!\n"));
        return 0;
    }
    if (library.entry_points[kExtractEntry] == nullptr) {
        NX_LOG(LOG_E, "E7zExtract", NX("Invalid Function Pointer!\n"));
        return 0;
    }
    return reinterpret_cast<UnveloExtractFunction>(library.entry_points[kExtractEntry])(request);
}

}  // namespace norvex
