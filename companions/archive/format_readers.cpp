// One reader per format id, enabled with the archive_read_support_* calls (ISO needs its own bidder).
#include "format_readers.h"

namespace unvelo {

namespace {

FormatKind Stream(archive* reader, int (*filter)(archive*)) {
    filter(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_format_raw(reader);     // a single compressed file
    archive_read_support_format_empty(reader);   // ... that is empty
    return FormatKind::kCompressedStream;
}

}  // namespace

FormatKind EnableFormat(archive* reader, uint32_t format_id) {
    switch (format_id) {
        case 1:
            archive_read_support_format_zip(reader);
            return FormatKind::kContainer;
        case 2:
            return Stream(reader, archive_read_support_filter_bzip2);
        case 3:
            archive_read_support_format_rar(reader);
            archive_read_support_format_rar5(reader);
            return FormatKind::kContainer;
        case 5:
            return Stream(reader, archive_read_support_filter_compress);
        case 6:
            archive_read_support_format_lha(reader);
            return FormatKind::kContainer;
        case 7:
            archive_read_support_format_7zip(reader);
            return FormatKind::kContainer;
        case 8:
            archive_read_support_format_cab(reader);
            return FormatKind::kContainer;
        case 14:
        case 21:
            archive_read_support_format_iso9660(reader);
            return FormatKind::kContainer;
        case 15:
            archive_read_support_format_xar(reader);
            return FormatKind::kContainer;
        case 25:   // rpm: the rpm filter, the payload's compression, cpio
        case 27:
            archive_read_support_filter_all(reader);
            archive_read_support_format_cpio(reader);
            return FormatKind::kContainer;
        case 26:
            archive_read_support_format_ar(reader);
            return FormatKind::kDebian;
        case 28:   // a tar in any compression, so that .tar.xz named .tar reads too
            archive_read_support_filter_all(reader);
            archive_read_support_format_tar(reader);
            return FormatKind::kContainer;
        case 23:   // chm; the other help formats of the row (hxs, lit ...) are not that format
            return FormatKind::kHelp;
        case 29:
            return Stream(reader, archive_read_support_filter_gzip);
        case 30:
            return Stream(reader, archive_read_support_filter_xz);
        case 31:
            return Stream(reader, archive_read_support_filter_zstd);
        case 32:
            return Stream(reader, archive_read_support_filter_lz4);
        default:   // arj, nsis, lzma, pe, elf, mach, mub, hfs, dmg, msi, wim, bkf, 001
            return FormatKind::kNone;
    }
}

}  // namespace unvelo
