// The RTF route: the converter writes the document's plain text in the ANSI code page to one file, which is scanned raw.
#include "match/match_mode.h"
#include "platform/platform.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"

namespace norvex {

int ScanFileDataRTF(RouteContext& context, const nxstring& path, CFileInfo& record) {
    const ConversionNames names = NameConversion(context, NX("RTF"));
    const nxstring output = names.stem + NX(".TMP");
    int result = 0;
    if (TransFileProcess(context, &output, NX("/rtf"), &path) != 0) {
        RecordSink sink(context.worker.Matcher(), record);
        result = ScanFileDataRAW(sink, output, MATCH_ANSI, context.buffer, context.bytes_find);
    }
    platform::SetNormalAttributes(output);
    platform::DeleteFile(output);
    return result;
}

const Route kRtfRoute = {NX("RTF"), {NX("rtf")}, ScanFileDataRTF, nullptr};

}  // namespace norvex
