// The DOCX, XLSX and PPTX routes: the converter unpacks the file and writes UTF-16 texts, its embedded files and its pictures, which are scanned.
#include "match/match_mode.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

int ScanFileDataOOXML(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* tag_kind,
                      const nxchar* conversion_switch) {
    const ConversionNames names = NameConversion(context, tag_kind);
    RunConverter(context, record, names.stem, conversion_switch, path);
    // The texts of unpacked documents are UTF-16 only.
    int result = ScanTextOutputs(context, record, names, MATCH_UTF16);
    if (ScanEmbeddedFiles(context, record, names.tag) != 0) result = 1;
    if (ScanPictureOutputs(context, record, names) != 0) result = 1;
    return result;
}

namespace {

int ScanFileDataDOCX(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("DOCX"), NX("/xunzipdocx"));
}

int ScanFileDataXLSX(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("XLSX"), NX("/xunzipxlsx"));
}

int ScanFileDataPPTX(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("PPTX"), NX("/xunzippptx"));
}

}  // namespace

// The macro-enabled and template forms are the same packages; only their content type differs.
const Route kDocxRoute = {NX("DOCX"), {NX("docx|docm|dotx|dotm")}, ScanFileDataDOCX, NX("/docx")};
const Route kXlsxRoute = {NX("XLSX"), {NX("xlsx|xlsm|xltx|xltm")}, ScanFileDataXLSX, NX("/xlsx")};
const Route kPptxRoute = {NX("PPTX"), {NX("pptx|pptm|potx|potm|ppsx|ppsm")}, ScanFileDataPPTX, NX("/pptx")};

}  // namespace norvex
