// The steps the converter flows share: the tag and stem of a worker's conversion, the text and picture output scans.
#include "routes/conversion_steps.h"

#include "companion_clients/output_files.h"
#include "log/format.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

ConversionNames NameConversion(RouteContext& context, const nxchar* kind) {
    ConversionNames names;
    names.tag = FormatText(NX("%s%s%08X"), NX("~NX"), kind, context.worker.WorkerThreadId());
    names.stem = JoinPath(context.worker.TempRoot(), names.tag);
    return names;
}

int ScanTextOutputs(RouteContext& context, CFileInfo& record, const ConversionNames& names, uint32_t text_mode) {
    const nxstring& root = context.worker.TempRoot();
    const int found = ScanPageTexts(context, record, root, names.tag, text_mode);
    DeleteFilesByPatternW(names.tag + outputs::KindPattern(outputs::kText, outputs::kTextExtension), root);
    DeleteFilesByPatternW(names.tag + AsciiToWide(outputs::kPagedText), root);
    return found;
}

int ScanPictureOutputs(RouteContext& context, CFileInfo& record, const ConversionNames& names) {
    const nxstring pattern = names.tag + outputs::KindPattern(outputs::kPicture, "*");
    const nxstring& root = context.worker.TempRoot();
    int found = 0;
    if (!record.Stopped() && (context.worker.ConfigFlag() & NORVEX_FLAG_SCAN_PICTURES) != 0) {
        found = ScanOutputFiles(context, record, root, pattern, 0);
    }
    DeleteFilesByPatternW(pattern, root);
    return found;
}

bool RunConverter(RouteContext& context, CFileInfo& record, const nxstring& destination,
                  const nxchar* conversion_switch, const nxstring& source) {
    const ConverterRun run = TransFileProcess(context, &destination, conversion_switch, &source);
    if (run == ConverterRun::NotRun) return false;
    if (run == ConverterRun::Encrypted) record.MarkEncrypted();
    return true;
}

namespace {

// Sub-folders whose name begins with '.' are left in place by the working-folder deletes.
bool IsKeptFolder(const nxstring& name) { return !name.empty() && name[0] == NX('.'); }

}  // namespace

int DeleteFolderContents(const nxstring& folder) {
    platform::DeleteFolderTree(folder, IsKeptFolder);
    return 1;
}

void RemoveWorkFolder(const nxstring& folder) {
    DeleteFolderContents(folder);
    platform::RemoveFolder(folder);
}

}  // namespace norvex
