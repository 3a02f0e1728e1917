// The OpenDocument route: text, spreadsheet, presentation and drawing files, their templates and flat forms, unpacked by the converter and scanned like their OOXML cousins.
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanFileDataODF(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("ODF"), NX("/xunzipodf"));
}

}  // namespace

// No fallback: the converter has one reader of OpenDocument, and the first route ran it.
const Route kOpenDocumentRoute = {NX("ODF"), {NX("odt|ods|odp|odg|ott|ots|otp|otg|fodt|fods|fodp|fodg")}, ScanFileDataODF, nullptr};

}  // namespace norvex
