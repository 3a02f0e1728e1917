// The setters of the host's lists: scan paths, the three type lists, exclude paths and the date window.
#include "engine/norvex.h"
#include "log/log.h"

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
        scan_paths_.clear();
        return 1;
    }
    NX_LOG(LOG_I, "CNorvex::SetScanPath", NX("Folder = %ws\n"), path);
    if (*path != 0) scan_paths_.push_back(std::make_unique<CNorvexPath>(this, nxstring(path)));
    return 1;
}

int CNorvex::SetDocFileType(const nxchar* ext) {
    if (ext != nullptr) NX_LOG(LOG_I, "CNorvex::SetDocFileType", NX("DocFileType = %ws\n"), ext);
    AddOrClear(doc_types_, ext);
    return 1;
}

int CNorvex::SetImgFileType(const nxchar* ext) {
    if (ext != nullptr) NX_LOG(LOG_I, "CNorvex::SetImgFileType", NX("ImgFileType = %ws\n"), ext);
    AddOrClear(img_types_, ext);
    return 1;
}

int CNorvex::SetZipFileType(const nxchar* ext) {
    AddOrClear(zip_types_, ext);
    return 1;
}

int CNorvex::SetExcludePath(const nxchar* path) {
    if (path != nullptr) NX_LOG(LOG_I, "CNorvex::SetExcludePath", NX("ExcludePath = %ws\n"), path);
    AddOrClear(exclude_paths_, path);
    return 1;
}

void CNorvex::SetDateTime(const char* start, const char* end) {
    date_start_ = start != nullptr ? start : "";
    date_end_ = end != nullptr ? end : "";
}
