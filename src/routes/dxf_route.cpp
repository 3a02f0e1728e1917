// The DXF route: the drawing's texts come from the CAD library item by item and are matched as ANSI text.
#include <string>

#include "companion_clients/cad_library.h"
#include "log/log.h"
#include "match/match_mode.h"
#include "platform/platform.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// What the text callback works with during one load.
struct DrawingContext {
    RecordMatcher& matcher;
    CFileInfo& record;
    int result = 0;
};

int NORVEX_CALL OnDrawingItem(void* opaque, int kind, const char* bytes, int length) {
    DrawingContext& drawing = *static_cast<DrawingContext*>(opaque);
    if (drawing.matcher.IsStopScan() != 0) return 0;
    drawing.matcher.WaitWhilePaused();
    if (kind != kDrwTextItem || bytes == nullptr || length <= 0) return 1;
    // The matcher wants two zero bytes after the text, which the library does not promise.
    std::string text(bytes, static_cast<size_t>(length));
    text.push_back('\0');
    if (drawing.matcher.FileDataMatch(text.data(), text.size() - 1, drawing.record, MATCH_ANSI) != 0) {
        drawing.result = 1;
    }
    return 1;
}

int ScanDrawing(RouteContext& context, const nxstring& path, CFileInfo& record) {
    CDraxumLib library;
    return ScanFileDataDXF(context, path, record, library);
}

}  // namespace

int ScanFileDataDXF(RouteContext& context, const nxstring& path, CFileInfo& record, CDraxumLib& library) {
    if (!library.Create()) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataDXF", NX("Create Failed!\n"));
        return 0;
    }
    DrawingContext drawing{context.worker.Matcher(), record};
    // The path scanned, not the reported one: a drawing from an archive is read from its extracted copy;
    // a walked drawing is read as the walk opened it, even when its path was swapped for a link since.
    const int loaded = library.Load(&OnDrawingItem, &drawing, WideToAnsi(platform::PinnedOpenPath(path)).c_str());
    library.Destroy();
    if (loaded == 0) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataDXF", NX("LoadDXFFile Failed!\n"));
    }
    // Hits read before a damaged part of the drawing still count.
    return drawing.result;
}

const Route kDxfRoute = {NX("DXF"), {NX("dxf")}, ScanDrawing, nullptr};

}  // namespace norvex
