// The libarchive readers and filters each format id of the archive format table names.
#pragma once

#include <archive.h>

#include <cstdint>

namespace unvelo {

// How an id is read.
enum class FormatKind {
    kNone,               // libarchive has no reader for it: the request fails
    kContainer,          // an archive format (with the filters it may be wrapped in)
    kCompressedStream,   // a compression filter over a tar or over a single file
    kDebian,             // an ar archive whose data.tar and control.tar are opened in turn
    kHelp,               // a compiled HTML help file, read with chmlib, not libarchive
};

// Enables on `reader` the readers of `format_id` and says how the id is read.
FormatKind EnableFormat(archive* reader, uint32_t format_id);

}  // namespace unvelo
