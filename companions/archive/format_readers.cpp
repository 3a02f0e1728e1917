// One reader per format id, enabled with the archive_read_support_* calls (ISO needs its own bidder).
#include "format_readers.h"

#include "protocol/archive_abi.h"

namespace unvelo {

namespace archive_format = norvex::archive_format;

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
        case archive_format::kZip:
            archive_read_support_format_zip(reader);
            return FormatKind::kContainer;
        case archive_format::kBzip2:
            return Stream(reader, archive_read_support_filter_bzip2);
        case archive_format::kRar:
            archive_read_support_format_rar(reader);
            archive_read_support_format_rar5(reader);
            return FormatKind::kContainer;
        case archive_format::kCompress:
            return Stream(reader, archive_read_support_filter_compress);
        case archive_format::kLzh:
            archive_read_support_format_lha(reader);
            return FormatKind::kContainer;
        case archive_format::kSevenZip:
            archive_read_support_format_7zip(reader);
            return FormatKind::kContainer;
        case archive_format::kCab:
            archive_read_support_format_cab(reader);
            return FormatKind::kContainer;
        case archive_format::kIso:
        case archive_format::kIsoRetry:
            archive_read_support_format_iso9660(reader);
            return FormatKind::kContainer;
        case archive_format::kXar:
            archive_read_support_format_xar(reader);
            return FormatKind::kContainer;
        case archive_format::kRpm:   // rpm: the rpm filter, the payload's compression, cpio
        case archive_format::kCpio:
            archive_read_support_filter_all(reader);
            archive_read_support_format_cpio(reader);
            return FormatKind::kContainer;
        case archive_format::kDeb:
            archive_read_support_format_ar(reader);
            return FormatKind::kDebian;
        case archive_format::kTar:   // a tar in any compression, so that .tar.xz named .tar reads too
            archive_read_support_filter_all(reader);
            archive_read_support_format_tar(reader);
            return FormatKind::kContainer;
        case archive_format::kChm:   // the other help formats of the row (hxs, lit ...) are not that format
            return FormatKind::kHelp;
        case archive_format::kGzip:
            return Stream(reader, archive_read_support_filter_gzip);
        case archive_format::kXz:
            return Stream(reader, archive_read_support_filter_xz);
        case archive_format::kZstd:
            return Stream(reader, archive_read_support_filter_zstd);
        case archive_format::kLz4:
            return Stream(reader, archive_read_support_filter_lz4);
        default:   // arj, nsis, lzma, pe, elf, mach, mub, hfs, dmg, compound files, wim, bkf, split
            return FormatKind::kNone;
    }
}

}  // namespace unvelo
