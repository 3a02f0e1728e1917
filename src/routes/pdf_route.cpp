// The PDF route: a copy of the file goes through the converter, whose page texts and page pictures are scanned.
#include "log/log.h"
#include "platform/platform.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

NX_LOG_UNIT("norvex");

int ScanFileDataPDF(RouteContext& context, const nxstring& path, CFileInfo& record) {
    const ConversionNames names = NameConversion(context, NX("PDF"));
    // The converter reads a copy under the worker's own name, never the scanned file itself.
    const nxstring copy = names.stem + NX("PDF.PDF");
    if (platform::CopyFile(path, copy) != 0) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataPDF", NX("CopyFileW Failed!\n"));
        return 0;
    }
    // Whatever the converter left is scanned, even after a crash or a time-out.
    TransFileProcess(context, &names.stem, NX("/pdf"), &copy);
    int result = ScanTextOutputs(context, record, names, 0);
    if (ScanPictureOutputs(context, record, names) != 0) result = 1;
    platform::SetNormalAttributes(copy);
    platform::DeleteFile(copy);
    return result;
}

const Route kPdfRoute = {NX("PDF"), {NX("pdf")}, ScanFileDataPDF, nullptr};

}  // namespace norvex
