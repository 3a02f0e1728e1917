// The routes in the order the driver tests them, and the lookup of a file's route by its extension.
#include "routes/registry.h"

#include <unordered_map>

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

// The routes of one stage's lookup by lower-case extension, made once from the routes' own lists:
// each extension goes to the first route that lists it, as a walk through the routes in order
// would find it; an extension of no list to the first route that serves every extension.
class RouteIndex {
public:
    explicit RouteIndex(RouteStage stage) {
        for (const Route& route : kRoutes) {
            if (stage == RouteStage::kDriver && route.stage != RouteStage::kDriver) continue;
            const RouteExtensions& extensions = route.extensions;
            if (extensions.names == nullptr && extensions.list == nullptr) {
                fallback_ = &route;
                return;
            }
            if (extensions.list != nullptr) {
                for (size_t i = 0; i < extensions.list->count; ++i) Add(extensions.list->items[i], route);
            } else {
                base::ForEachItem(extensions.names, NX("|"), [&](const nxstring& ext) { Add(ext, route); });
            }
        }
    }

    const Route& Find(const nxstring& ext) const {
        const auto found = by_extension_.find(AsciiLowered(ext));
        return found != by_extension_.end() ? *found->second : *fallback_;
    }

private:
    void Add(const nxstring& ext, const Route& route) { by_extension_.emplace(AsciiLowered(ext), &route); }

    std::unordered_map<nxstring, const Route*> by_extension_;
    const Route* fallback_ = &kRoutes[sizeof(kRoutes) / sizeof(kRoutes[0]) - 1];
};

}  // namespace

const Route& RouteFor(const nxstring& ext, RouteStage stage) {
    static const RouteIndex per_file_scan(RouteStage::kPerFileScan);
    static const RouteIndex driver(RouteStage::kDriver);
    return (stage == RouteStage::kDriver ? driver : per_file_scan).Find(ext);
}

}  // namespace norvex
