// The archive library's platform seam on Windows: UTF-16 paths, names as stored bytes or as UTF-16.
#include <sys/stat.h>

#include "archive_access.h"
#include "member_names.h"

namespace unvelo {

using norvex::nxstring;

ArchiveFile::~ArchiveFile() = default;

int ArchiveFile::Open(archive* reader, const nxstring& path) {
    struct _stat64 status {};
    if (_wstat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG && status.st_size == 0) {
        return ARCHIVE_EOF;
    }
    return archive_read_open_filename_w(reader, path.c_str(), 64 * 1024);
}

// Names stored as bytes (zip names without a UTF-8 flag) come as stored and decode as on POSIX;
// names stored as UTF-16 (7z) have no bytes in the C library's "C" locale and are taken as they are.
nxstring EntryName(archive_entry* entry) {
    if (const char* bytes = archive_entry_pathname(entry)) return DecodeMemberName(bytes);
    const wchar_t* wide = archive_entry_pathname_w(entry);
    return wide != nullptr ? nxstring(wide) : nxstring();
}

// Windows converts names without a per-thread locale.
NameScope::NameScope() = default;
NameScope::~NameScope() = default;

}  // namespace unvelo
