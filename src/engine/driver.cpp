// The per-file scan, the per-file driver with its routing table, and the delivery rule.
#include "engine/extension_lists.h"
#include "engine/norvex.h"
#include "log/log.h"
#include "platform/platform.h"
#include "readers/text_readers.h"
#include "text/convert.h"

NX_LOG_UNIT("norvex");

namespace {

bool ExtensionIs(const nxstring& ext, const nxchar* name) { return EqualsNoCase(ext, nxstring(name)); }

// Routes that run the converter fallback with their switch when they find nothing.
struct FallbackRoute {
    const nxchar* extension;
    int (CNorvex::*route)(CThreadContext&, const nxstring&, CFileInfo&);  // null: the converter directly
    const nxchar* conversion_switch;
};

// Rows 3 to 14 of the routing table, in the order they are tested.
const FallbackRoute kOfficeRoutes[] = {
    {NX("wps"), &CNorvex::ScanFileDataSFD, NX("/doc")},
    {NX("wpt"), nullptr, NX("/doc")},
    {NX("et"), &CNorvex::ScanFileDataSFX, NX("/xls")},
    {NX("ett"), nullptr, NX("/xls")},
    {NX("dpt"), nullptr, NX("/ppt")},
    {NX("doc"), &CNorvex::ScanFileDataSFD, NX("/doc")},
    {NX("docx"), &CNorvex::ScanFileDataDOCX, NX("/docx")},
    {NX("xls"), &CNorvex::ScanFileDataSFX, NX("/xls")},
    {NX("xlsx"), &CNorvex::ScanFileDataXLSX, NX("/xlsx")},
    {NX("ppt"), &CNorvex::ScanFileDataSFP, NX("/ppt")},
    {NX("dps"), &CNorvex::ScanFileDataSFP, NX("/ppt")},
    {NX("pptx"), &CNorvex::ScanFileDataPPTX, NX("/pptx")},
    {NX("pps"), nullptr, NX("/pptx")},
};

// Routes without a fallback between the office rows and the image row.
struct DirectRoute {
    const nxchar* extension;
    int (CNorvex::*route)(CThreadContext&, const nxstring&, CFileInfo&);
};
const DirectRoute kLeadingRoutes[] = {
    {NX("pdf"), &CNorvex::ScanFileDataPDF},
    {NX("rtf"), &CNorvex::ScanFileDataRTF},
};
const DirectRoute kDrawingRoutes[] = {
    {NX("dib"), &CNorvex::ScanFileDataDIB},
    {NX("dxf"), &CNorvex::ScanFileDataDXF},
};
const DirectRoute kMailRoutes[] = {
    {NX("eml"), &CNorvex::ScanFileDataEML},
    {NX("pst"), &CNorvex::ScanFileDataPST},
    {NX("msg"), &CNorvex::ScanFileDataMSG},
    {NX("mht"), &CNorvex::ScanFileDataMHT},
};

template <size_t N>
const DirectRoute* FindRoute(const DirectRoute (&routes)[N], const nxstring& ext) {
    for (const DirectRoute& r : routes) {
        if (ExtensionIs(ext, r.extension)) return &r;
    }
    return nullptr;
}

}  // namespace

int CNorvex::ScanFile(CThreadContext& context, const nxstring& path, CFileInfo& record) {
    if (IsStopScan()) return 0;
    int result = 0;
    try {
        const nxstring ext = ExtensionOf(path);
        if (InList(kArchiveExtensions, ext)) {
            result = UnveloFile(context, path, record);
        } else if (InList(kImageExtensions, ext) || InList(kDocumentExtensions, ext) ||
                   ((flag_ & NORVEX_FLAG_ALL_FILE_TYPES) != 0 && IsOtherScannable(path))) {
            result = ScanFileData(context, path, record, 0);
        }
    } catch (...) {
        // A file too big to convert in memory (or any other failure in a route) ends
        // only this file, not the walk or the thread that scans it.
        NX_LOG(LOG_E, "CNorvex::ScanFile", NX("Exception caught!\n"));
        result = 0;
    }
    if ((record.value & 1) != 0 && !path.empty()) {
        platform::SetNormalAttributes(path);
        platform::DeleteFile(path);
    }
    return result;
}

int CNorvex::ScanFileData(CThreadContext& context, const nxstring& path, CFileInfo& record, uint32_t text_mode) {
    WaitWhilePaused();
    if (IsStopScan()) return 0;
    int result = 0;
    if ((flag_ & NORVEX_FLAG_CONTENT_SCAN) != 0) {
        if (path.find_last_of(NX('.')) == nxstring::npos) return 0;
        result = RouteByExtension(context, path, record, text_mode);
    }
    if ((flag_ & NORVEX_FLAG_FILE_NAME_MATCH) != 0 && !record.Stopped() && FileNameMatch(path.c_str(), record) != 0) {
        result = 1;
    }
    return result;
}

int CNorvex::RouteByExtension(CThreadContext& context, const nxstring& path, CFileInfo& record,
                              uint32_t text_mode) {
    const nxstring ext = ExtensionOf(path);
    if (const DirectRoute* r = FindRoute(kLeadingRoutes, ext)) return (this->*r->route)(context, path, record);
    for (const FallbackRoute& r : kOfficeRoutes) {
        if (!ExtensionIs(ext, r.extension)) continue;
        const int found = r.route != nullptr ? (this->*r.route)(context, path, record) : 0;
        return found != 0 ? found : ScanFileDataTR(context, path, record, r.conversion_switch);
    }
    if (const DirectRoute* r = FindRoute(kDrawingRoutes, ext)) return (this->*r->route)(context, path, record);
    if (InList(kImageExtensions, ext)) return ScanFileDataOCR(context, path, record);
    if (const DirectRoute* r = FindRoute(kMailRoutes, ext)) return (this->*r->route)(context, path, record);
    if (ExtensionIs(ext, NX("xml"))) return ScanFileDataXML(*this, path, record);
    if (ExtensionIs(ext, NX("htm")) || ExtensionIs(ext, NX("html"))) {
        return ScanFileDataHTM(*this, path, record, text_mode);
    }
    if (ExtensionIs(ext, NX("sql"))) return ScanFileDataTXT(*this, path, record, MATCH_UTF16);
    if (ExtensionIs(ext, NX("ini"))) return ScanFileDataTXT(*this, path, record, MATCH_ANSI);
    if (ExtensionIs(ext, NX("txt"))) {
        return ScanFileDataTXT(*this, path, record, text_mode != 0 ? text_mode : MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8);
    }
    return ScanFileDataRAW(context, path, record, MATCH_ANSI | MATCH_UTF16);
}

void CNorvex::DeliverScannedFile(CFileInfo& record, const nxstring& scanned_path) {
    if ((record.state & STATE_FOUND) != 0) {
        if ((record.state & STATE_ENCRYPTED) != 0) {
            encrypted_count_.fetch_add(1);
            SendResultRecord(record);
        } else {
            hit_count_.fetch_add(1);
            if (!InList(kArchiveExtensions, ExtensionOf(scanned_path))) SendResultRecord(record);
        }
        return;
    }
    if ((flag_ & NORVEX_FLAG_DELIVER_PICTURES) != 0 &&
        (InList(kImageExtensions, ExtensionOf(record.reported_path)) || record.picture_output != 0)) {
        SendResultRecord(record);
    }
}
