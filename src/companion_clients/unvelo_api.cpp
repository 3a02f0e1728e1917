// The process-wide state of the archive library: loaded by the first call that needs it, read by every extraction afterwards.
#include "companion_clients/unvelo_api.h"

#include <mutex>

#include "log/log.h"
#include "platform/module.h"

namespace norvex {

NX_LOG_UNIT("UnveloAPI");

namespace {

// Written once, by the first caller (std::call_once), and only read afterwards.
struct UnveloLibrary {
    platform::ModuleHandle module = nullptr;
    void* entry_points[4] = {};
    void* stream_entry = nullptr;   // E7zStream, which older builds of the library lack
};

const char* const kEntryPointNames[4] = {"E7zArchive", "E7zExtract", "E7zList", "E7zExtractFile"};
constexpr int kExtractEntry = 1;

void Load(UnveloLibrary& library) {
    int error = 0;
    library.module = platform::LoadModuleBesideLibrary(NX("Unvelo.dll"), error);
    if (library.module == nullptr) {
        NX_LOG(LOG_E, "Unvelo_Load", NX("LoadLibrary(\"%s\") Failed, Error %d.\n"), NX("Unvelo.dll"), error);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        library.entry_points[i] = platform::ModuleEntryPoint(library.module, kEntryPointNames[i], error);
        if (library.entry_points[i] == nullptr) {
            NX_LOG(LOG_E, "Unvelo_Load", NX("GetProcAddress(\"%S\") Failed, Error %d.\n"), kEntryPointNames[i], error);
        }
    }
    // Optional: without it every member is extracted to disk, as before.
    library.stream_entry = platform::ModuleEntryPoint(library.module, "E7zStream", error);
}

// The library, loaded at the first archive: a process that meets none never maps libarchive
// and the libraries it brings (about 2 ms of every start).
const UnveloLibrary& Library() {
    static UnveloLibrary library;
    static std::once_flag loaded;
    std::call_once(loaded, [] { Load(library); });
    return library;
}

}  // namespace

int Unvelo_Load() { return Library().module != nullptr ? 1 : 0; }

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
