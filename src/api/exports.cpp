// The Norvex_* exports of handle lifecycle, configuration, list setters, file pushing and queue counts.
#include "api/handle_check.h"
#include "api/split_list.h"
#include "log/log.h"

namespace norvex {

// Gives the host C entry points to make and free engine handles, configure an engine, push files
// and read its queue count. Each body runs inside Guarded, directly or through WithEngine, so an
// exception becomes a log line and a result of 0. Lists that the walk reads pass through SetList,
// which refuses them while a walk runs; keyword lists pass through SetKeywordList, which does not.
// Both end in SetItems, which feeds the engine one item at a time.
NX_LOG_UNIT("NorvexDll");

namespace {

using ListSetter = int (CNorvex::*)(const nxchar* item);

// A null list clears through the setter; otherwise the list is logged and each item is set in order.
int SetItems(CNorvex& engine, const nxchar* list, ListSetter setter, const nxchar* function, const nxchar* message,
             int line, ListSeparators separators = ListSeparators::Any) {
    if (list == nullptr) return (engine.*setter)(nullptr);
    LogPrefix(LOG_I, kLogUnit, line, function);
    LogMessage(message, list);
    for (const nxstring& item : SplitList(list, true, separators)) (engine.*setter)(item.c_str());
    return 1;
}

// The lists the walk reads: refused while it runs.
int SetList(NORVEX_HANDLE handle, const nxchar* list, ListSetter setter, const nxchar* function,
            const nxchar* message, int line) {
    // The walk test comes before SetItems, so a refused list is neither logged nor partly applied.
    return WithEngineNoWalk(handle, function, line,
                            [&](CNorvex& engine) { return SetItems(engine, list, setter, function, message, line); });
}

// The keyword sets: a change takes effect for the searches after it, during a scan too.
int SetKeywordList(NORVEX_HANDLE handle, const nxchar* list, ListSetter setter, const nxchar* function, int line) {
    return WithEngine(handle, function, line, [&](CNorvex& engine) {
        const ListSeparators separators = (engine.flag() & NORVEX_FLAG_BAR_KEYWORD_LISTS) != 0
                                              ? ListSeparators::BarsAndLineBreaks
                                              : ListSeparators::Any;
        return SetItems(engine, list, setter, function, NX("Keyword = %ws\n"), line, separators);
    });
}

// The four count exports all end here and return the same number, whichever kind they name. A 0
// can mean an empty queue or a refused handle; the second leaves a log line.
int QueueCount(NORVEX_HANDLE handle, const nxchar* function, int line) {
    return WithEngine(handle, function, line,
                      [](CNorvex& engine) { return static_cast<int>(engine.QueueCount()); });
}

}  // namespace

}  // namespace norvex

using namespace norvex;

extern "C" {

// Sets nothing up, and the other exports here do not test whether it was called.
NORVEX_API int NORVEX_CALL Norvex_Init(void) {
    return Guarded(NX("Norvex_Init"), __LINE__, [] { return 1; });
}

// Frees no engines: handles still live stay valid until Norvex_FreeHandle takes them.
NORVEX_API int NORVEX_CALL Norvex_Uninit(void) {
    return Guarded(NX("Norvex_Uninit"), __LINE__, [] { return 1; });
}

NORVEX_API int NORVEX_CALL Norvex_MakeHandle(NORVEX_HANDLE* out) {
    return Guarded(NX("Norvex_MakeHandle"), __LINE__, [&] {
        // No engine is made for a host that gave nowhere to put its handle.
        const NORVEX_HANDLE handle = out != nullptr ? MakeEngineHandle() : nullptr;
        // Covers a null out and an engine that could not be allocated; both log the same message,
        // and *out is not written.
        if (handle == nullptr) {
            LogInvalidParameter(NX("Norvex_MakeHandle"), __LINE__);
            return 0;
        }
        *out = handle;
        return 1;
    });
}

NORVEX_API int NORVEX_CALL Norvex_FreeHandle(NORVEX_HANDLE handle) {
    return Guarded(NX("Norvex_FreeHandle"), __LINE__, [&] {
        // The engine comes back in a temporary unique_ptr, so it is destroyed when this expression
        // ends, after the lock on the live set is released and still inside the guard.
        return TakeEngine(handle, NX("Norvex_FreeHandle"), __LINE__) != nullptr ? 1 : 0;
    });
}

// The config pointer is passed on as given, null included, and the engine's answer is returned.
NORVEX_API int NORVEX_CALL Norvex_Initilize(NORVEX_HANDLE handle, const ScanConfig* config) {
    return WithEngine(handle, NX("Norvex_Initilize"), __LINE__,
                      [&](CNorvex& engine) { return engine.Initialize(config); });
}

// The handle stays in the live set, so the host must still free it with Norvex_FreeHandle.
NORVEX_API int NORVEX_CALL Norvex_Uninitialize(NORVEX_HANDLE handle) {
    return WithEngine(handle, NX("Norvex_Uninitialize"), __LINE__,
                      [](CNorvex& engine) { return engine.Uninitialize(); });
}

NORVEX_API int NORVEX_CALL Norvex_SetScanPath(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetList(handle, list, &CNorvex::SetScanPath, NX("Norvex_SetScanPath"), NX("Path = %ws\n"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_SetDocFileType(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetList(handle, list, &CNorvex::SetDocFileType, NX("Norvex_SetDocFileType"), NX("FileType = %ws\n"),
                   __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_SetImgFileType(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetList(handle, list, &CNorvex::SetImgFileType, NX("Norvex_SetImgFileType"), NX("FileType = %ws\n"),
                   __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_SetZipFileType(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetList(handle, list, &CNorvex::SetZipFileType, NX("Norvex_SetZipFileType"), NX("FileType = %ws\n"),
                   __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_SetKeyword(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetKeywordList(handle, list, &CNorvex::SetKeyword, NX("Norvex_SetKeyword"), __LINE__);
}

// Logs the same "Keyword =" text as Norvex_SetKeyword; the function name in the prefix tells the
// two apart.
NORVEX_API int NORVEX_CALL Norvex_SetExcludeKeyword(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetKeywordList(handle, list, &CNorvex::SetExcludeKeyword, NX("Norvex_SetExcludeKeyword"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_SetExcludePath(NORVEX_HANDLE handle, const NORVEX_CHAR* list) {
    return SetList(handle, list, &CNorvex::SetExcludePath, NX("Norvex_SetExcludePath"), NX("FilePath = %ws\n"),
                   __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_SetDateTime(NORVEX_HANDLE handle, const char* start, const char* end) {
    return WithEngineNoWalk(handle, NX("Norvex_SetDateTime"), __LINE__, [&](CNorvex& engine) {
        engine.SetDateTime(start, end);
        // Reports that the dates were handed over, not that the engine accepted them.
        return 1;
    });
}

// Works during a walk too, unlike the list setters.
NORVEX_API int NORVEX_CALL Norvex_PushFile(NORVEX_HANDLE handle, const NORVEX_CHAR* path,
                                           const NORVEX_CHAR* reported_path, uint32_t value) {
    return WithEngine(handle, NX("Norvex_PushFile"), __LINE__, [&](CNorvex& engine) {
        // Both paths are required, so a host without a separate name to report must pass the same
        // path twice. Empty strings are passed on to the engine.
        if (path == nullptr || reported_path == nullptr) {
            LogInvalidParameter(NX("Norvex_PushFile"), __LINE__);
            return 0;
        }
        return engine.PushFile(path, reported_path, value);
    });
}

NORVEX_API int NORVEX_CALL Norvex_DocQueueCount(NORVEX_HANDLE handle) {
    return QueueCount(handle, NX("Norvex_DocQueueCount"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_ImgQueueCount(NORVEX_HANDLE handle) {
    return QueueCount(handle, NX("Norvex_ImgQueueCount"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_ZipQueueCount(NORVEX_HANDLE handle) {
    return QueueCount(handle, NX("Norvex_ZipQueueCount"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_QueueCount(NORVEX_HANDLE handle) {
    return QueueCount(handle, NX("Norvex_QueueCount"), __LINE__);
}

}  // extern "C"
