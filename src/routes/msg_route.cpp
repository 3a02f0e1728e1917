// The MSG route: an Outlook message taken apart by the companion Tessvar.dll, its header items in the record, its outputs scanned.
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanMessage(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return context.engine.ScanFileDataMSG(path, record);
}

}  // namespace

const Route kMsgRoute = {NX("MSG"), {NX("msg")}, ScanMessage, nullptr};

}  // namespace norvex
