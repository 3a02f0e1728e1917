// The OOXML and OpenDocument switches: encrypted packages are marked, others read whole, then written as UTF-16 pages and pictures.
#include <cstdio>

#include "conversions.h"
#include "encrypted_package.h"
#include "office_readers.h"

namespace kavrin {

namespace {

using PackageReader = bool (*)(ZipPackage& package, DocumentPages& pages);

int WriteEncrypted(const ConversionJob& job) {
    ConversionOutputs outputs(job.destination);
    return outputs.Encrypted() ? kExitEncrypted : kExitOutputFailed;
}

// Nothing is written until the whole package has been read within its bounds, so damaged or
// hostile input leaves no outputs behind.
int ConvertPackage(const ConversionJob& job, PackageReader read, bool opendocument) {
    switch (InspectCompoundFile(job.source)) {
        case CompoundFile::kEncryptedPackage:
            return WriteEncrypted(job);
        case CompoundFile::kPlain:
            std::fprintf(stderr, "Kavrin: %s is a compound file without a package\n", job.source.c_str());
            return kExitUnreadable;
        case CompoundFile::kNone:
            break;
    }
    ZipPackage package;
    if (!package.Open(job.source)) return kExitUnreadable;
    if (opendocument && IsEncryptedOdf(package)) return WriteEncrypted(job);
    DocumentPages pages;
    if (!read(package, pages) || package.bounds_exceeded()) {
        std::fprintf(stderr, "Kavrin: %s could not be read\n", job.source.c_str());
        return kExitUnreadable;
    }
    ConversionOutputs outputs(job.destination);
    return pages.WriteUtf16(outputs) ? kExitConverted : kExitOutputFailed;
}

}  // namespace

int ConvertDocx(const ConversionJob& job) { return ConvertPackage(job, ReadDocx, false); }
int ConvertXlsx(const ConversionJob& job) { return ConvertPackage(job, ReadXlsx, false); }
int ConvertPptx(const ConversionJob& job) { return ConvertPackage(job, ReadPptx, false); }
int ConvertOdf(const ConversionJob& job) { return ConvertPackage(job, ReadOdf, true); }

}  // namespace kavrin
