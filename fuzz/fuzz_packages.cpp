// fuzz_packages: the converter's zip package readers (DOCX, XLSX, PPTX, OpenDocument, EPUB, Visio, OFD) and the compound-file test over arbitrary files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "encrypted_package.h"
#include "office_readers.h"

namespace {

// The readers open packages by path, as the converter does: the input goes to one scratch
// file, removed when the run ends.
struct ScratchFile {
    std::string path = "/tmp/fuzz_packages." + std::to_string(getpid()) + ".zip";
    ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& ScratchPath() {
    static const ScratchFile scratch;
    return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;
    kavrin::InspectCompoundFile(ScratchPath());
    for (auto read : {kavrin::ReadDocx, kavrin::ReadXlsx, kavrin::ReadPptx, kavrin::ReadOdf, kavrin::ReadEpub,
                      kavrin::ReadVisio, kavrin::ReadOfd}) {
        kavrin::ZipPackage package;
        if (!package.Open(ScratchPath())) break;
        kavrin::DocumentPages pages;
        read(package, pages);
        kavrin::IsEncryptedOdf(package);
    }
    return 0;
}
