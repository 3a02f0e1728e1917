// The converter fallback: the file itself goes through the converter with the route's switch and its texts and embedded files are scanned.
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

int ScanFileDataTR(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* conversion_switch) {
    const ConversionNames names = NameConversion(context, NX("TR"));
    RunConverter(context, record, names.stem, conversion_switch, path);
    const int found = ScanTextOutputs(context, record, names, 0);
    return ScanEmbeddedFiles(context, record, names.tag) != 0 ? 1 : found;
}

}  // namespace norvex
