// The extraction route: the extensions it serves, its scan function and its converter fallback.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/nxstring.h"
#include "filetypes/extension_lists.h"
#include "readers/text_readers.h"
#include "readers/text_sink.h"
#include "record/file_info.h"
#include "routes/engine_services.h"

namespace norvex {

struct Route;

// What the archive route needs of the engine: the member filter and the picture test of the
// member callback, the extraction root, the stop flag, and the per-file scan of each member.
class ArchiveMembers {
public:
    virtual ~ArchiveMembers() = default;
    // The '|'-separated extensions of the members the scan wants.
    virtual nxstring MemberFilter() const = 0;
    // True when the member's disk path names a picture by the engine's picture types.
    virtual bool IsPicture(const nxstring& disk_path) const = 0;
    virtual const nxstring& ExtractionRoot() const = 0;
    virtual const std::atomic<uint32_t>& StopFlag() const = 0;
    // The per-file scan of an extracted member, which deletes it afterwards.
    virtual int ScanMember(const nxstring& disk_path, CFileInfo& member) = 0;
    // Hands a scanned member's result record to the host when the delivery rule takes it.
    virtual void DeliverMember(CFileInfo& member, const nxstring& disk_path) = 0;
    // Deletes a folder with everything in it, never following links.
    virtual void RemoveFolder(const nxstring& folder) = 0;
};

// What a route gets for one file.
struct RouteContext {
    const Route& route;
    RecordMatcher& matcher;   // matching into a record, the pause gate and the stop check
    uint32_t text_mode;       // the caller's text mode; 0 lets the route choose
    int64_t bytes_find;       // how far the raw scan reads; 0: the whole file
    WorkerBuffer buffer;      // the scanning thread's buffer
    ArchiveMembers& archive;  // what the archive route works with
    EngineServices& engine;   // folders, settings, companions and output scans of the worker
};

// Scans one file into `record`; 1 when something was found.
using RouteScan = int (*)(RouteContext& context, const nxstring& path, CFileInfo& record);

// The extensions a route serves: '|'-separated names, a built-in list, or
// neither for every extension.
struct RouteExtensions {
    const nxchar* names = nullptr;
    const ExtensionList* list = nullptr;

    bool Has(const nxstring& ext) const;
};

struct Route {
    const nxchar* name;               // what the route is called, as in "Word automation"
    RouteExtensions extensions;
    RouteScan scan;                   // null: straight to the converter
    const nxchar* converter_switch;   // run the converter with it when the route finds nothing; null: no fallback
};


}  // namespace norvex
