// Clean-up of the files a companion left in a working folder.
#include "companion_clients/output_files.h"

#include <vector>

#include "platform/platform.h"
#include "text/paths.h"

namespace norvex {

int DeleteFilesByPatternW(const nxstring& pattern, const nxstring& folder) {
    std::vector<platform::DirectoryEntry> entries;
    if (platform::ListDirectory(folder, pattern, entries) != 0) return 0;
    int deleted = 0;
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.status.is_directory || entry.name == NX(".") || entry.name == NX("..")) continue;
        const nxstring path = JoinPath(folder, entry.name);
        platform::SetNormalAttributes(path);
        if (platform::DeleteFile(path) == 0) ++deleted;
    }
    return deleted;
}

}  // namespace norvex
