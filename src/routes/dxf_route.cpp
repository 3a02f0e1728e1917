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

// Creates a drawing, loads it with `load(callback, context)` and matches its texts.
template <typename Load>
int ScanDrawingWith(RouteContext& context, CFileInfo& record, CDraxumLib& library, Load load) {
    if (!library.Create()) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataDXF", NX("Create Failed!\n"));
        return 0;
    }
    DrawingContext drawing{context.worker.Matcher(), record};
    const int loaded = load(&OnDrawingItem, &drawing);
    library.Destroy();
    if (loaded == 0) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataDXF", NX("LoadDXFFile Failed!\n"));
    }
    // Hits read before a damaged part of the drawing still count.
    return drawing.result;
}

int ScanDrawing(RouteContext& context, const nxstring& path, CFileInfo& record) {
    CDraxumLib library;
    return ScanFileDataDXF(context, path, record, library);
}

// A drawing held in memory (an archive member): loaded from there, never written.
int ScanDrawingBytes(RouteContext& context, const nxstring&, const MemoryFile& bytes, CFileInfo& record) {
    CDraxumLib library;
    return ScanDrawingWith(context, record, library, [&](DrwItemCallback callback, void* drawing) {
        return library.LoadMemory(callback, drawing, bytes.data, bytes.size);
    });
}

// Members reach the route in memory only when the CAD library can load a drawing from there.
bool DrawingBytesReadable() { return CDraxumLib().CanLoadMemory(); }

}  // namespace

int ScanFileDataDXF(RouteContext& context, const nxstring& path, CFileInfo& record, CDraxumLib& library) {
    // The path scanned, not the reported one: a drawing from an archive is read from its extracted copy;
    // a walked drawing is read as the walk opened it, even when its path was swapped for a link since.
    return ScanDrawingWith(context, record, library, [&](DrwItemCallback callback, void* drawing) {
        return library.Load(callback, drawing, WideToAnsi(platform::PinnedOpenPath(path)).c_str());
    });
}

const Route kDxfRoute = {NX("DXF"), {NX("dxf")}, ScanDrawing, nullptr, RouteStage::kDriver, ScanDrawingBytes,
                         DrawingBytesReadable};

}  // namespace norvex
