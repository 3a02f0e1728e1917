// The raw route: any other file streamed block by block and matched as ANSI and UTF-16.
#include "match/match_mode.h"
#include "routes/routes.h"

namespace norvex {

namespace {

int ScanRawFile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    RecordSink sink(context.matcher, record);
    return ScanFileDataRAW(sink, path, MATCH_ANSI | MATCH_UTF16, context.buffer, context.bytes_find);
}

}  // namespace

const Route kRawRoute = {NX("Raw"), {}, ScanRawFile, nullptr};

}  // namespace norvex
