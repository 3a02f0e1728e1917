// The PST route: a personal folder store walked by the engine's store flow, all its hits in the store's one record.
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanStore(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return context.engine.ScanFileDataPST(path, record);
}

}  // namespace

const Route kPstRoute = {NX("PST"), {NX("pst")}, ScanStore, nullptr};

}  // namespace norvex
