// The routes in the order the driver tests them, and the lookup of a file's route by its extension.
#include "routes/registry.h"

#include "base/item_lists.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

namespace {

const Route kRoutes[] = {
    kArchiveRoute,   // the per-file scan's: archives are unpacked before the driver sees them
    kPdfRoute,
    kRtfRoute,
    kWordAutomationRoute,
    {NX("Converter"), {NX("wpt")}, nullptr, NX("/doc")},
    kExcelAutomationRoute,
    {NX("Converter"), {NX("ett")}, nullptr, NX("/xls")},
    {NX("Converter"), {NX("dpt")}, nullptr, NX("/ppt")},
    kDocxRoute,
    kXlsxRoute,
    kPowerPointAutomationRoute,
    kPptxRoute,
    {NX("Converter"), {NX("pps")}, nullptr, NX("/pptx")},
    kOpenDocumentRoute,
    kEpubRoute,
    kVisioRoute,
    kOfdRoute,
    kDibRoute,                                              // before the image list, which holds dib
    kDxfRoute,                                              // and dxf
    kMetafileRoute,                                         // and emf, wmf
    kOcrRoute,
    kEmlRoute,
    kPstRoute,
    kMsgRoute,
    kMhtRoute,
    kTextRoute,
    kRawRoute,   // every other extension
};

}  // namespace

bool RouteExtensions::Has(const nxstring& ext) const {
    if (names != nullptr) return base::ItemListHolds(names, NX("|"), ext);
    if (list != nullptr) return InList(*list, ext) != 0;
    return true;
}

const Route& RouteFor(const nxstring& ext, RouteStage stage) {
    for (const Route& route : kRoutes) {
        if (stage == RouteStage::kDriver && route.stage != RouteStage::kDriver) continue;
        if (route.extensions.Has(ext)) return route;
    }
    return kRoutes[sizeof(kRoutes) / sizeof(kRoutes[0]) - 1];
}

}  // namespace norvex
