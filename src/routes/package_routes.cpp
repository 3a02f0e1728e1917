// The EPUB, Visio and OFD routes: zip-of-XML documents the converter unpacks like their office cousins.
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanFileDataEPUB(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("EPUB"), NX("/epub"));
}

int ScanFileDataVSDX(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("VSDX"), NX("/vsdx"));
}

int ScanFileDataOFD(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanFileDataOOXML(context, path, record, NX("OFD"), NX("/ofd"));
}

}  // namespace

// No fallback: the converter has one reader of each, and the route ran it.
const Route kEpubRoute = {NX("EPUB"), {NX("epub")}, ScanFileDataEPUB, nullptr};
const Route kVisioRoute = {NX("VSDX"), {NX("vsdx|vsdm")}, ScanFileDataVSDX, nullptr};
const Route kOfdRoute = {NX("OFD"), {NX("ofd")}, ScanFileDataOFD, nullptr};

}  // namespace norvex
