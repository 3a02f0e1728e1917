// "/pdf" of a POSIX converter: loads KavrinPdf.so from beside the program only for a PDF, so the other conversions start without the PDF libraries.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "conversions.h"
#include "pdf_module.h"

namespace kavrin {
namespace {

// The folder of this program's file, symbolic links resolved, with its trailing '/'; empty when unknown.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

}  // namespace

int ConvertPdf(const ConversionJob& job) {
    const std::string folder = ProgramFolder();
    // A full path: the module beside this program and no other, never one of a search path.
    void* module = folder.empty() ? nullptr : dlopen((folder + kPdfModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto convert = module == nullptr ? nullptr : reinterpret_cast<PdfModuleEntry>(dlsym(module, kPdfModuleEntryName));
    if (convert == nullptr) {
        const char* reason = dlerror();
        std::fprintf(stderr, "Kavrin.dll: %s: no PDF module %s%s: %s\n", job.source.c_str(), folder.c_str(),
                     kPdfModuleFileName, reason != nullptr ? reason : "the program's folder is unknown");
        return kExitUnreadable;
    }
    return convert(job.source.c_str(), job.destination.c_str(), job.temp_folder.c_str());
}

}  // namespace kavrin
