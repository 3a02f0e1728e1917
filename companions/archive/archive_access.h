// The archive library's platform seam: opening an archive by the engine's path, and what names need while they are read.
#pragma once

#include <archive.h>
#include <archive_entry.h>

// archive.h brings in <windows.h> on Windows, whose DeleteFile macro would rename the platform's
// function in the files that include both.
#undef DeleteFile

#include "base/nxstring.h"

namespace unvelo {

// Opens `reader` on the file at `path` (the engine's UTF-16 path); ARCHIVE_OK or libarchive's error.
int OpenArchiveFile(archive* reader, const norvex::nxstring& path);

// The entry's path inside the archive as UTF-16 (DecodeMemberName over the bytes libarchive gives);
// empty when it does not decode.
norvex::nxstring EntryName(archive_entry* entry);

// Holds what libarchive needs while one request reads names (on POSIX a UTF-8 locale for the
// calling thread only, so that the host's locale is left alone).
class NameScope {
public:
    NameScope();
    ~NameScope();
    NameScope(const NameScope&) = delete;
    NameScope& operator=(const NameScope&) = delete;

private:
    void* previous_ = nullptr;
};

}  // namespace unvelo
