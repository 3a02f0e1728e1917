// The Norvex_* exports that scan: background scan control, the synchronous walk and file scan, and the type tests.
#include "api/handle_check.h"
#include "filetypes/extension_lists.h"
#include "log/log.h"

namespace norvex {

// Lets the host control the background scan, walk a folder or parse one file within the call, and
// ask which kind a path belongs to. The exports turn the handle into an engine first, then check
// their own arguments and return the engine's answer. Norvex_ScanPath and Norvex_SetFileType are
// also refused while a walk runs; the other calls stay open during one.
NX_LOG_UNIT("NorvexDll");

namespace {

using TypeTest = int (CNorvex::*)(const nxstring& path) const;

// The type tests behind Norvex_MatchDocFile, Norvex_MatchImgFile and Norvex_MatchZipFile.
int MatchType(NORVEX_HANDLE handle, const NORVEX_CHAR* path, TypeTest test, const nxchar* function, int line) {
    return WithEngine(handle, function, line, [&](CNorvex& engine) {
        // Must come before the call below, which builds an nxstring from the pointer; a string
        // cannot be built from null.
        if (path == nullptr) {
            LogInvalidParameter(function, line);
            return 0;
        }
        return (engine.*test)(path);
    });
}

}  // namespace

}  // namespace norvex

using namespace norvex;

extern "C" {

NORVEX_API int NORVEX_CALL Norvex_StartScan(NORVEX_HANDLE handle) {
    return WithEngine(handle, NX("Norvex_StartScan"), __LINE__, [](CNorvex& engine) { return engine.StartScan(); });
}

// Uses the plain handle check, because a stop that was refused during a walk would be useless.
NORVEX_API int NORVEX_CALL Norvex_StopScan(NORVEX_HANDLE handle) {
    return WithEngine(handle, NX("Norvex_StopScan"), __LINE__, [](CNorvex& engine) { return engine.StopScan(); });
}

// A refused handle also gives 0; the log line is what tells that case apart.
NORVEX_API int NORVEX_CALL Norvex_IsScaning(NORVEX_HANDLE handle) {
    return WithEngine(handle, NX("Norvex_IsScaning"), __LINE__, [](CNorvex& engine) { return engine.IsScaning(); });
}

NORVEX_API int NORVEX_CALL Norvex_WaitAllThreadIdle(NORVEX_HANDLE handle) {
    return WithEngine(handle, NX("Norvex_WaitAllThreadIdle"), __LINE__,
                      [](CNorvex& engine) { return engine.WaitAllThreadIdle(); });
}

NORVEX_API int NORVEX_CALL Norvex_ScanPath(NORVEX_HANDLE handle, const NORVEX_CHAR* folder) {
    return WithEngineNoWalk(handle, NX("Norvex_ScanPath"), __LINE__, [&](CNorvex& engine) {
        // Null is tested first because the second test reads through the pointer. An empty path is
        // refused here too.
        if (folder == nullptr || *folder == 0) {
            LogInvalidParameter(NX("Norvex_ScanPath"), __LINE__);
            return 0;
        }
        return engine.ScanPath(folder);
    });
}

NORVEX_API int NORVEX_CALL Norvex_ParseFile(NORVEX_HANDLE handle, const NORVEX_CHAR* path,
                                            const NORVEX_CHAR* reported_path, uint32_t value) {
    return WithEngine(handle, NX("Norvex_ParseFile"), __LINE__, [&](CNorvex& engine) {
        if (path == nullptr || reported_path == nullptr) {
            LogInvalidParameter(NX("Norvex_ParseFile"), __LINE__);
            return 0;
        }
        return engine.ParseFile(path, reported_path, value);
    });
}

NORVEX_API int NORVEX_CALL Norvex_SetFileType(NORVEX_HANDLE handle, const NORVEX_CHAR* name) {
    return WithEngineNoWalk(handle, NX("Norvex_SetFileType"), __LINE__, [&](CNorvex& engine) {
        if (name == nullptr) {
            LogInvalidParameter(NX("Norvex_SetFileType"), __LINE__);
            return 0;
        }
        NX_LOG(LOG_I, "Norvex_SetFileType", NX("Path = %ws\n"), name);
        const nxstring text(name);
        const size_t dot = text.find_last_of(NX('.'));
        // Takes the text after the last dot: "report.docx" gives "docx" and "a.tar.gz" gives "gz".
        // A name without a dot is used whole, so a bare "docx" works as well.
        const nxstring ext = dot == nxstring::npos ? text : text.substr(dot + 1);
        // The first list that holds the extension decides, documents before images before
        // archives, and just that one setter is called.
        if (InList(kDocumentExtensions, ext)) return engine.SetDocFileType(ext.c_str());
        if (InList(kImageExtensions, ext)) return engine.SetImgFileType(ext.c_str());
        if (InList(kArchiveExtensions, ext)) return engine.SetZipFileType(ext.c_str());
        // An extension in none of the lists changes nothing; apart from the "Path =" line above,
        // nothing is logged.
        return 0;
    });
}

NORVEX_API int NORVEX_CALL Norvex_MatchDocFile(NORVEX_HANDLE handle, const NORVEX_CHAR* path) {
    return MatchType(handle, path, &CNorvex::IsDocType, NX("Norvex_MatchDocFile"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_MatchImgFile(NORVEX_HANDLE handle, const NORVEX_CHAR* path) {
    return MatchType(handle, path, &CNorvex::IsImageType, NX("Norvex_MatchImgFile"), __LINE__);
}

NORVEX_API int NORVEX_CALL Norvex_MatchZipFile(NORVEX_HANDLE handle, const NORVEX_CHAR* path) {
    return MatchType(handle, path, &CNorvex::IsArchiveType, NX("Norvex_MatchZipFile"), __LINE__);
}

}  // extern "C"
