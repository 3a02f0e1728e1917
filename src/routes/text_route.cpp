// The text route: XML, HTML, SQL, INI and TXT files read whole and decoded in the text modes of their kind.
#include "match/match_mode.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

namespace {

bool Is(const nxstring& ext, const nxchar* name) { return EqualsNoCase(ext, nxstring(name)); }

int ScanTextFile(RouteContext& context, const nxstring& path, CFileInfo& record) {
    RecordSink sink(context.worker.Matcher(), record);
    const nxstring ext = ExtensionOf(path);
    if (Is(ext, NX("xml"))) return ScanFileDataXML(sink, path);
    if (Is(ext, NX("htm")) || Is(ext, NX("html"))) return ScanFileDataHTM(sink, path, context.text_mode);
    if (Is(ext, NX("sql"))) return ScanFileDataTXT(sink, path, MATCH_UTF16);
    if (Is(ext, NX("ini"))) return ScanFileDataTXT(sink, path, MATCH_ANSI);
    const uint32_t all = MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8;
    return ScanFileDataTXT(sink, path, context.text_mode != 0 ? context.text_mode : all);
}

}  // namespace

const Route kTextRoute = {NX("Text"), {NX("xml|htm|html|sql|ini|txt")}, ScanTextFile, nullptr};

}  // namespace norvex
