// The metafile route: the converter reads the text records of an EMF or WMF picture; one without text goes on to the image route.
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanFileDataMetafile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    if (ScanFileDataOOXML(context, path, record, NX("EMF"), NX("/metafile")) != 0) return 1;
    return record.Stopped() ? 0 : kOcrRoute.scan(context, path, record);
}

}  // namespace

const Route kMetafileRoute = {NX("Metafile"), {NX("emf|wmf")}, ScanFileDataMetafile, nullptr};

}  // namespace norvex
