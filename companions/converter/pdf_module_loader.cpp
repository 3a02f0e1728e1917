// "/pdf" of a POSIX converter: loads KavrinPdf.so from beside the program only for a PDF, so the other conversions start without the PDF libraries.
#include <dlfcn.h>
#include <sys/stat.h>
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

// The module is trusted as the engine trusts this program, whose folder it shares: a regular
// file (not a link) of this user or root that no one else may write.
bool TrustworthyModule(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_uid == 0 || info.st_uid == geteuid()) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

int ConvertPdf(const ConversionJob& job) {
    const std::string folder = ProgramFolder();
    const std::string path = folder + kPdfModuleFileName;
    if (folder.empty() || !TrustworthyModule(path)) {
        std::fprintf(stderr, "Kavrin.dll: %s: no PDF module %s that may be loaded\n", job.source.c_str(), path.c_str());
        return kExitUnreadable;
    }
    // A full path: the module beside this program and no other, never one of a search path.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto convert = module == nullptr ? nullptr : reinterpret_cast<PdfModuleEntry>(dlsym(module, kPdfModuleEntryName));
    if (convert == nullptr) {
        std::fprintf(stderr, "Kavrin.dll: %s: the PDF module %s does not load: %s\n", job.source.c_str(), path.c_str(),
                     dlerror());
        return kExitUnreadable;
    }
    return convert(job.source.c_str(), job.destination.c_str(), job.temp_folder.c_str());
}

}  // namespace kavrin
