// The extraction route: the extensions it serves, its scan function and its converter fallback.
#pragma once

#include <cstdint>

#include "base/nxstring.h"
#include "filetypes/extension_lists.h"
#include "readers/text_readers.h"
#include "readers/text_sink.h"
#include "record/file_info.h"
#include "routes/scan_context.h"
#include "routes/worker_services.h"

namespace norvex {

struct Route;

// What a route gets for one file.
struct RouteContext {
    const Route& route;
    WorkerServices& worker;   // folders, settings, companions, matching and produced-file scans
    ScanContext& scan;        // the file's depth, budget, pause gate and stop check
    uint32_t text_mode;       // the caller's text mode; 0 lets the route choose
    int64_t bytes_find;       // how far the raw scan reads; 0: the whole file
    WorkerBuffer buffer;      // the scanning thread's buffer
};

// Scans one file into `record`; 1 when something was found.
using RouteScan = int (*)(RouteContext& context, const nxstring& path, CFileInfo& record);

// Scans a file's bytes held in memory into `record`; `name` is the file's name, for its kind.
using RouteScanBytes = int (*)(RouteContext& context, const nxstring& name, const MemoryFile& bytes, CFileInfo& record);

// The extensions a route serves: '|'-separated names, a built-in list, or
// neither for every extension.
struct RouteExtensions {
    const nxchar* names = nullptr;
    const ExtensionList* list = nullptr;
};

// Who takes a route: the per-file scan before the driver (archives, whose members come back
// through the per-file scan), or the driver, also for the outputs of conversions.
enum class RouteStage { kDriver, kPerFileScan };

struct Route {
    const nxchar* name;               // what the route is called, as in "Word automation"
    RouteExtensions extensions;
    RouteScan scan;                   // null: straight to the converter
    const nxchar* converter_switch;   // run the converter with it when the route finds nothing; null: no fallback
    RouteStage stage = RouteStage::kDriver;
    RouteScanBytes scan_bytes = nullptr;   // null: the route reads files on disk only
    // Whether scan_bytes can take bytes now (a library it needs may lack its memory reader);
    // null: always.
    bool (*bytes_readable)() = nullptr;

    // Whether a file of this route's kind can be handed to it in memory.
    bool ReadsBytes() const { return scan_bytes != nullptr && (bytes_readable == nullptr || bytes_readable()); }
};


}  // namespace norvex
