// MacroSource over the compound file reader: the project's "VBA" storage, its dir stream and its module streams.
#include "macro_source.h"

#include <memory>

#include "code_pages.h"
#include "ole2_storage.h"
#include "vba_project.h"

namespace kavrin {

namespace {

// Finds VBA projects and hands their streams to ReadVbaSource, which fetches modules by name
// through a callback. PackageMacroSource opens each project file inside a package and passes it to
// MacroSource, joining the results. A stream that cannot be read counts as empty, so damage means
// less text, not an error.
constexpr size_t kMaxStreamBytes = 64u << 20;

std::string Stream(const ole2::CompoundFile& file, const std::string& path) {
    std::string bytes;
    ole2::Error error;
    return file.ReadStream(path, kMaxStreamBytes, &bytes, &error) ? bytes : std::string();
}

}  // namespace

std::u16string MacroSource(const ole2::CompoundFile& file, const std::string& project) {
    // "Macros" gives "Macros/VBA/dir", an empty project "VBA/dir".
    const std::string vba = (project.empty() ? "" : project + "/") + "VBA/";
    const std::string dir = Stream(file, vba + "dir");
    if (dir.empty()) return u"";
    return ReadVbaSource(dir, [&](const std::string& name) { return Stream(file, vba + name); }, DecodeCodePage);
}

std::u16string PackageMacroSource(ZipPackage& package) {
    std::u16string source;
    for (const std::string& name : package.Names()) {
        // The suffix is 15 characters long, slash included, so the file must lie in a folder.
        if (name.size() < 15 || name.compare(name.size() - 15, 15, "/vbaProject.bin") != 0) continue;
        std::string bytes;
        ole2::Error error;
        if (!package.Read(name, bytes)) continue;
        const std::unique_ptr<ole2::CompoundFile> file = ole2::CompoundFile::OpenMemory(bytes, &error);
        if (file != nullptr) source += MacroSource(*file, "");
    }
    return source;
}

}  // namespace kavrin
