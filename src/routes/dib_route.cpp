// The "dib" route: the file repaired into a bitmap with a fresh file header, then scanned as an image.
#include "ocr/dib_repair.h"
#include "platform/platform.h"
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanFileDataDIB(RouteContext& context, const nxstring& path, CFileInfo& record) {
    const nxstring bitmap = TemporaryBitmapPath(context, "DIB");
    if (!RepairDibFile(path, bitmap)) return 0;
    const int result = ScanFileDataOCRHw(context, record, bitmap);
    if (platform::GetFileStatus(bitmap).exists) {
        platform::SetNormalAttributes(bitmap);
        platform::DeleteFile(bitmap);
    }
    return result;
}

}  // namespace

const Route kDibRoute = {NX("DIB"), {NX("dib")}, ScanFileDataDIB, nullptr};

}  // namespace norvex
