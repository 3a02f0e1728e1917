// The Word, Excel and PowerPoint automation routes: the worker's parser saves the document, whose outputs are scanned and removed.
#include "office_automation/office_parsers.h"
#include "companion_clients/output_files.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

namespace {

// One flow for the three parsers; only the parser, the tag's kind word and the HTML text mode differ.
template <class Parser>
int ScanFileDataOffice(RouteContext& context, const nxstring& path, CFileInfo& record, Parser* parser,
                       const nxchar* kind, uint32_t html_text_mode) {
    if (parser == nullptr || !parser->initialised()) return 0;
    const ConversionNames names = NameConversion(context, kind);
    const nxstring& tag = names.tag;
    const nxstring& stem = names.stem;
    const nxstring& temp_root = context.worker.TempRoot();

    const int code = parser->Parse(path, stem);
    if (code == OFFICE_PARSE_PASSWORD) {
        record.MarkEncrypted();
        return 1;
    }
    if (code == OFFICE_PARSE_ERROR) return 0;

    // Once the record is decided, the remaining outputs are removed unscanned, so that no later
    // document of this worker meets them under the same names.
    int result = 0;
    const nxstring html = tag + NX("*.HTML");
    if (ScanOutputFiles(context, record, temp_root, html, html_text_mode) != 0) result = 1;
    DeleteFilesByPatternW(html, temp_root);

    const nxstring pdf = tag + NX("*.PDF");
    if (!record.Stopped() && ScanOutputFiles(context, record, temp_root, pdf, 0) != 0) result = 1;
    DeleteFilesByPatternW(pdf, temp_root);

    // The pages' supporting files that an HTML save puts beside the page.
    const nxstring supporting = stem + NX(".files");
    if (!record.Stopped() && ScanOutputFiles(context, record, supporting, NX("*"), 1) != 0) result = 1;
    RemoveWorkFolder(supporting);
    return result;
}

int ScanFileDataSFD(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOffice(context, path, record, context.worker.WordParser(), NX("SFD"), 5);
}

int ScanFileDataSFX(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOffice(context, path, record, context.worker.ExcelParser(), NX("SFX"), 1);
}

int ScanFileDataSFP(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOffice(context, path, record, context.worker.PowerPointParser(), NX("SFP"), 1);
}

}  // namespace

const Route kWordAutomationRoute = {NX("Word automation"), {NX("wps|doc")}, ScanFileDataSFD, NX("/doc")};
const Route kExcelAutomationRoute = {NX("Excel automation"), {NX("et|xls")}, ScanFileDataSFX, NX("/xls")};
const Route kPowerPointAutomationRoute = {NX("PowerPoint automation"), {NX("ppt|dps")}, ScanFileDataSFP, NX("/ppt")};

}  // namespace norvex
