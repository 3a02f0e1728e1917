// The output scan: the files a conversion wrote, with page numbers from their names and the encrypted mark.
#include <vector>

#include "filetypes/extension_lists.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "routes/conversion_steps.h"
#include "routes/page_pattern.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

int ScanOutputFiles(RouteContext& context, CFileInfo& record, const nxstring& folder, const nxstring& pattern,
                    uint32_t text_mode) {
    std::vector<platform::DirectoryEntry> entries;
    if (platform::ListDirectory(folder, pattern, entries) != 0 || entries.empty()) return 0;
    const bool from_image = InList(kImageExtensions, ExtensionOf(record.reported_path)) != 0;
    const bool from_mail = InList(kMailExtensions, ExtensionOf(record.reported_path)) != 0;
    const nxstring encrypted_mark = AsciiToWide(outputs::kEncryptedMark);
    int result = 0;
    for (const platform::DirectoryEntry& entry : entries) {
        if (context.scan.Ends()) break;
        if (entry.name.empty() || entry.name[0] == NX('.') || entry.status.is_directory) continue;
        MatchPageFileName(WideToAnsi(entry.name), &record.page_index);
        if (ContainsNoCase(entry.name, encrypted_mark)) record.MarkEncrypted();
        if (InList(kImageExtensions, ExtensionOf(entry.name))) {
            if (!from_image) record.picture_output = 1;
            if ((context.worker.ConfigFlag() & NORVEX_FLAG_MAIL_IMAGES) == 0 && from_mail) continue;
        }
        if (context.worker.ScanOutputFile(context.scan, JoinPath(folder, entry.name), record, text_mode) != 0) {
            result = 1;
        }
        if (record.Stopped()) break;
    }
    return result;
}

}  // namespace norvex
