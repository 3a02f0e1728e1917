// The OOXML and OpenDocument switches: encrypted packages are marked, others read whole, then written as UTF-16 pages and pictures.
#include <cstdio>

#include "conversions.h"
#include "encrypted_package.h"
#include "office_readers.h"
#if KAVRIN_HAS_OLE2
#include "embedded_objects.h"
#include "macro_source.h"
#include "office_binary.h"
#endif

namespace kavrin {

namespace {

using PackageReader = bool (*)(ZipPackage& package, DocumentPages& pages);

// The objects an OOXML package embeds (word/, xl/, ppt/ "embeddings/"), unwrapped where this
// build reads compound files, and its macros' source.
void AddEmbeddedMembers(ZipPackage& package, DocumentPages& pages) {
    for (const std::string& name : package.Names()) {
        const size_t folder = name.find("/embeddings/");
        if (folder == std::string::npos || name.back() == '/') continue;
        std::string bytes;
        if (!package.Read(name, bytes)) continue;
#if KAVRIN_HAS_OLE2
        AddEmbeddedObject(name, std::move(bytes), pages);
#else
        pages.AddEmbedded(name.substr(name.rfind('/') + 1), std::move(bytes));
#endif
    }
#if KAVRIN_HAS_OLE2
    // The macros of a macro-enabled document, on its first page.
    pages.Page(1) += PackageMacroSource(package);
#endif
}

int WriteEncrypted(const ConversionJob& job) {
    ConversionOutputs outputs(job.destination);
    return outputs.Encrypted() ? kExitEncrypted : kExitOutputFailed;
}

// Nothing is written until the whole package has been read within its bounds, so damaged or
// hostile input leaves no outputs behind. A compound file that holds no package is the binary
// format of the same family (a ".pps" show reaches the converter as "/pptx"), read by `binary`
// where this build has the compound file reader.
int ConvertPackage(const ConversionJob& job, PackageReader read, bool opendocument, ConvertFunction binary) {
    switch (InspectCompoundFile(job.source)) {
        case CompoundFile::kEncryptedPackage:
            return WriteEncrypted(job);
        case CompoundFile::kPlain:
            if (binary != nullptr) return binary(job);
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
    AddEmbeddedMembers(package, pages);
    ConversionOutputs outputs(job.destination);
    return pages.WriteUtf16(outputs) ? kExitConverted : kExitOutputFailed;
}

// The binary conversion of each family, where this build reads compound files.
#if KAVRIN_HAS_OLE2
constexpr ConvertFunction kWordBinary = ConvertWordBinary;
constexpr ConvertFunction kExcelBinary = ConvertExcelBinary;
constexpr ConvertFunction kPowerPointBinary = ConvertPowerPointBinary;
#else
constexpr ConvertFunction kWordBinary = nullptr;
constexpr ConvertFunction kExcelBinary = nullptr;
constexpr ConvertFunction kPowerPointBinary = nullptr;
#endif

}  // namespace

int ConvertDocx(const ConversionJob& job) { return ConvertPackage(job, ReadDocx, false, kWordBinary); }
int ConvertXlsx(const ConversionJob& job) { return ConvertPackage(job, ReadXlsx, false, kExcelBinary); }
int ConvertPptx(const ConversionJob& job) { return ConvertPackage(job, ReadPptx, false, kPowerPointBinary); }
int ConvertOdf(const ConversionJob& job) {
    if (!IsFlatOdf(job.source)) return ConvertPackage(job, ReadOdf, true, nullptr);
    DocumentPages pages;
    if (!ReadFlatOdf(job.source, pages)) {
        std::fprintf(stderr, "Kavrin: %s could not be read\n", job.source.c_str());
        return kExitUnreadable;
    }
    ConversionOutputs outputs(job.destination);
    return pages.WriteUtf16(outputs) ? kExitConverted : kExitOutputFailed;
}
int ConvertEpub(const ConversionJob& job) { return ConvertPackage(job, ReadEpub, false, nullptr); }
int ConvertVisio(const ConversionJob& job) { return ConvertPackage(job, ReadVisio, false, nullptr); }
int ConvertOfd(const ConversionJob& job) { return ConvertPackage(job, ReadOfd, false, nullptr); }

}  // namespace kavrin
