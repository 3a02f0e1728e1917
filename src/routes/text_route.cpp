// The text route: XML, HTML, SQL, INI and TXT files read whole and decoded in the text modes of their kind.
#include "match/match_mode.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

namespace {

bool Is(const nxstring& ext, const nxchar* name) { return EqualsNoCase(ext, nxstring(name)); }

// `source` is the file's path or its bytes in memory; `name` gives the kind.
template <typename Source>
int ScanText(RouteContext& context, const nxstring& name, const Source& source, CFileInfo& record) {
    RecordSink sink(context.worker.Matcher(), record);
    const nxstring ext = ExtensionOf(name);
    if (Is(ext, NX("xml"))) return ScanFileDataXML(sink, source);
    if (Is(ext, NX("htm")) || Is(ext, NX("html"))) return ScanFileDataHTM(sink, source, context.text_mode);
    if (Is(ext, NX("sql"))) return ScanFileDataTXT(sink, source, MATCH_UTF16);
    if (Is(ext, NX("ini"))) return ScanFileDataTXT(sink, source, MATCH_ANSI);
    const uint32_t all = MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8;
    return ScanFileDataTXT(sink, source, context.text_mode != 0 ? context.text_mode : all);
}

int ScanTextFile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    return ScanText(context, path, path, record);
}

int ScanTextBytes(RouteContext& context, const nxstring& name, const MemoryFile& bytes, CFileInfo& record) {
    return ScanText(context, name, bytes, record);
}

}  // namespace

const Route kTextRoute = {NX("Text"), {NX("xml|htm|html|sql|ini|txt")}, ScanTextFile, nullptr, RouteStage::kDriver,
                          ScanTextBytes};

}  // namespace norvex
