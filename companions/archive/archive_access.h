// The archive library's platform seam: opening an archive by the engine's path, and what names need while they are read.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

// archive.h brings in <windows.h> on Windows, whose DeleteFile macro would rename the platform's
// function in the files that include both.
#undef DeleteFile

#include "base/nxstring.h"

namespace unvelo {

// The archive file a reader reads; it must outlive the reader. On POSIX it is read through a
// buffer each thread keeps from archive to archive, so many small archives in a row cost no
// allocation of their read buffer (and no heap growth and trim).
class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens `reader` on the file at `path` (the engine's path); ARCHIVE_OK, ARCHIVE_EOF for an
    // empty regular file (which holds nothing and is not opened), or libarchive's error.
    int Open(archive* reader, const norvex::nxstring& path);

private:
    int descriptor_ = -1;   // POSIX only
};

// The path as the C library's narrow file functions take it (POSIX builds: the engine's UTF-8 form).
std::string NarrowPath(const norvex::nxstring& path);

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
