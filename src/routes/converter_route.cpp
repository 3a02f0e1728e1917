// The converter fallback: the file itself goes through the converter with the route's switch and its texts are scanned.
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

int ScanFileDataTR(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* conversion_switch) {
    const ConversionNames names = NameConversion(context, NX("TR"));
    TransFileProcess(context, &names.stem, conversion_switch, &path);
    return ScanTextOutputs(context, record, names, 0);
}

}  // namespace norvex
