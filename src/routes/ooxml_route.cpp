// The DOCX, XLSX and PPTX routes: the converter unpacks the file and writes UTF-16 texts and its pictures, which are scanned.
#include "match/match_mode.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

int ScanFileDataOOXML(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* tag_kind,
                      const nxchar* conversion_switch) {
    const ConversionNames names = NameConversion(context, tag_kind);
    TransFileProcess(context, &names.stem, conversion_switch, &path);
    // The texts of unpacked documents are UTF-16 only.
    int result = ScanTextOutputs(context, record, names, MATCH_UTF16);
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

const Route kDocxRoute = {NX("DOCX"), {NX("docx")}, ScanFileDataDOCX, NX("/docx")};
const Route kXlsxRoute = {NX("XLSX"), {NX("xlsx")}, ScanFileDataXLSX, NX("/xlsx")};
const Route kPptxRoute = {NX("PPTX"), {NX("pptx")}, ScanFileDataPPTX, NX("/pptx")};

}  // namespace norvex
