// The setters of the host's lists: scan paths, the three type lists, exclude paths and the date window.
#include "engine/norvex.h"
#include "log/log.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// Appends a non-empty item; a null item empties the list.
void AddOrClear(std::vector<nxstring>& list, const nxchar* item) {
    if (item == nullptr) {
        list.clear();
    } else if (*item != 0) {
        list.emplace_back(item);
    }
}

}  // namespace

int CNorvex::SetScanPath(const nxchar* path) {
    if (path == nullptr) {
        lists_.scan_paths.clear();
        return 1;
    }
    NX_LOG(LOG_I, "CNorvex::SetScanPath", NX("Folder = %ws\n"), path);
    if (*path != 0) lists_.scan_paths.push_back(std::make_unique<CNorvexPath>(this, nxstring(path)));
    return 1;
}

int CNorvex::SetDocFileType(const nxchar* ext) {
    if (ext != nullptr) NX_LOG(LOG_I, "CNorvex::SetDocFileType", NX("DocFileType = %ws\n"), ext);
    AddOrClear(lists_.doc_types, ext);
    return 1;
}

int CNorvex::SetImgFileType(const nxchar* ext) {
    if (ext != nullptr) NX_LOG(LOG_I, "CNorvex::SetImgFileType", NX("ImgFileType = %ws\n"), ext);
    AddOrClear(lists_.img_types, ext);
    return 1;
}

int CNorvex::SetZipFileType(const nxchar* ext) {
    AddOrClear(lists_.zip_types, ext);
    return 1;
}

int CNorvex::SetExcludePath(const nxchar* path) {
    if (path != nullptr) NX_LOG(LOG_I, "CNorvex::SetExcludePath", NX("ExcludePath = %ws\n"), path);
    AddOrClear(lists_.exclude_paths, path);
    return 1;
}

void CNorvex::SetDateTime(const char* start, const char* end) {
    lists_.date_start = start != nullptr ? start : "";
    lists_.date_end = end != nullptr ? end : "";
}

}  // namespace norvex
