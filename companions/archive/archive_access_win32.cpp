// The archive library's platform seam on Windows: UTF-16 paths and the names libarchive decodes with the system's code pages.
#include "archive_access.h"
#include "member_names.h"

namespace unvelo {

using norvex::nxstring;

int OpenArchiveFile(archive* reader, const nxstring& path) {
    return archive_read_open_filename_w(reader, path.c_str(), 64 * 1024);
}

// libarchive gives the name as UTF-16 where it knows the name's code page (UTF-8 flags, the OEM
// code page of zip names without one); bytes it cannot convert are decoded as on POSIX.
nxstring EntryName(archive_entry* entry) {
    if (const wchar_t* wide = archive_entry_pathname_w(entry)) return nxstring(wide);
    const char* bytes = archive_entry_pathname(entry);
    return DecodeMemberName(bytes != nullptr ? bytes : "");
}

// Windows converts names without a per-thread locale.
NameScope::NameScope() = default;
NameScope::~NameScope() = default;

}  // namespace unvelo
