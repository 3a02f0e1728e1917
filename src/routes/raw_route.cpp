// The raw route: any other file streamed block by block and matched as UTF-16, ANSI and UTF-8.
#include "match/match_mode.h"
#include "routes/routes.h"

namespace norvex {

namespace {

// `source` is the file's path or its bytes in memory.
template <typename Source>
int ScanRaw(RouteContext& context, const Source& source, CFileInfo& record) {
    RecordSink sink(context.worker.Matcher(), record);
    // UTF-8 too, so that a UTF-8 keyword in a .log or .csv is found; the matcher tries it last, over
    // the whole block (binary files hold UTF-8 text between zero bytes).
    return ScanFileDataRAW(sink, source, MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8 | MATCH_RAW_BLOCK, context.buffer,
                           context.bytes_find);
}

int ScanRawFile(RouteContext& context, const nxstring& path, CFileInfo& record) { return ScanRaw(context, path, record); }

int ScanRawBytes(RouteContext& context, const nxstring&, const MemoryFile& bytes, CFileInfo& record) {
    return ScanRaw(context, bytes, record);
}

}  // namespace

const Route kRawRoute = {NX("Raw"), {}, ScanRawFile, nullptr, RouteStage::kDriver, ScanRawBytes};

}  // namespace norvex
