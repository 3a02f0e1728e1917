// The image route: TIFF files page by page, and up to five variants of each image, each recognised once by the OCR companion.
#include <cstdio>

#include "adapters/leptonica/image_prep.h"
#include "log/log.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

// Recognises text in image files by trying several bitmap variants until one gives a hit.
// ScanFileDataOCR sends a TIFF with several pages through one temporary bitmap page by page, and
// other images directly to ScanFileDataOCRHw. That function passes its variants through Attempt,
// which saves, recognises and deletes each one. The temporary names depend on the worker's thread
// id and are reused, so leftovers must be removed. Pause and stop requests take effect between
// these steps, not within one.
NX_LOG_UNIT("norvex");

namespace {

// A variant made by `make` into `variant`, recognised when it was saved; the bitmap is removed after.
template <typename Make>
int Attempt(RouteContext& context, CFileInfo& record, const nxstring& variant, Make make) {
    const int found = make() ? RecognizeBitmap(context, record, variant) : 0;
    DeleteIfPresent(variant);
    return found;
}

int ScanFileDataOCR(RouteContext& context, const nxstring& path, CFileInfo& record) {
    const uint32_t type = GetImageFileTypeW(path);
    if (type == 0) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataOCR", NX("GetImageFileTypeW(%ws) Failed!\n"), path.c_str());
        return 0;
    }
    if (type != kTiffTypeId) return ScanFileDataOCRHw(context, record, path);

    const nxstring page_bitmap = TemporaryBitmapPath(context, "OCR");
    int result = 0;
    SourceImage tiff;
    if (!tiff.Load(path, type) || !tiff.IsValid()) {
        NX_LOG(LOG_W, "CNorvex::ScanFileDataOCR", NX("Load(%ws) Failed!\n"), path.c_str());
    } else {
        const int pages = tiff.FrameCount();
        if (pages == 1) {
            result = ScanFileDataOCRHw(context, record, path);
        } else {
            for (int page = 0; page < pages; ++page) {
                context.scan.WaitWhilePaused();
                if (context.scan.IsStopScan() != 0) break;
                if (!ExtractPage(path, type, page, page_bitmap)) continue;
                record.page_index = page + 1;
                if (ScanFileDataOCRHw(context, record, page_bitmap) != 0) result = 1;
                DeleteIfPresent(page_bitmap);
                if (record.Stopped()) break;
            }
        }
    }
    DeleteIfPresent(page_bitmap);
    return result;
}

}  // namespace

// Attributes are reset first because a read-only file can refuse deletion.
void DeleteIfPresent(const nxstring& path) {
    if (!platform::GetFileStatus(path).exists) return;
    platform::SetNormalAttributes(path);
    platform::DeleteFile(path);
}

nxstring TemporaryBitmapPath(RouteContext& context, const char* kind) {
    char name[32];
    std::snprintf(name, sizeof name, "~NX%s%08X.BMP", kind, context.worker.WorkerThreadId());
    nxstring path = context.worker.TempRoot();
    if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
    return path + AsciiToWide(name);
}

int ScanFileDataOCRHw(RouteContext& context, CFileInfo& record, const nxstring& path) {
    const nxstring variant = TemporaryBitmapPath(context, "OCRHW");
    DeleteIfPresent(variant);
    const uint32_t type = GetImageFileTypeW(path);
    if (type == 0) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataOCRHw", NX("GetImageFileTypeW(%ws) Failed!\n"), path.c_str());
        return 0;
    }
    ScanControl& control = context.scan;
    const uint32_t flag = context.worker.ConfigFlag();
    auto stopped = [&control] { return control.IsStopScan() != 0; };

    int found = 0;
    control.WaitWhilePaused();
    if (!stopped()) {
        SourceImage loaded;
        if (!loaded.Load(path, type) || !loaded.IsValid()) {
            // A picture that cannot be decoded would otherwise pass without a trace.
            NX_LOG(LOG_W, "CNorvex::ScanFileDataOCRHw", NX("Load(%ws) Failed!\n"), path.c_str());
        } else {
            found = Attempt(context, record, variant,
                            [&] { return loaded.SaveVariant(ImageRecipe::kPlain, variant); });
            control.WaitWhilePaused();
            if (found == 0 && (flag & NORVEX_FLAG_OCR_THRESHOLD) != 0 && !stopped()) {
                found = Attempt(context, record, variant,
                                [&] { return loaded.SaveVariant(ImageRecipe::kThreshold, variant); });
            }
        }
    }
    control.WaitWhilePaused();
    if (found != 0) return found;

    auto reloaded = [&](ImageRecipe recipe) {
        return Attempt(context, record, variant, [&] { return MakeVariant(path, type, recipe, variant); });
    };
    if ((flag & NORVEX_FLAG_OCR_FLIPPED) != 0 && !stopped()) {
        found = reloaded(ImageRecipe::kFlipped);
        if (found != 0) return found;
    }
    if ((flag & NORVEX_FLAG_OCR_TURNED) != 0 && context.worker.TurnAngle() == 0) {
        if (!stopped()) {
            control.WaitWhilePaused();
            found = reloaded(ImageRecipe::kTurned90);
        }
        if (context.worker.TurnAngle() == 0 && found == 0 && !stopped()) {
            control.WaitWhilePaused();
            found = reloaded(ImageRecipe::kTurned180);
        }
    }
    return found;
}

// With null names the route is chosen by the extension list, and no converter run follows a miss.
const Route kOcrRoute = {NX("OCR"), {nullptr, &kImageExtensions}, ScanFileDataOCR, nullptr};

}  // namespace norvex
