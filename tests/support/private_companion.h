// Runs a companion program from an engine's own companion folder, for tests beside other tests.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/process.h"

namespace norvex {

// Copies the companion program `source` into `folder` with the modules it loads from its own
// folder: the files beside it named after its stem and ending in ".so" (Kavrin.dll: KavrinPdf.so).
inline std::filesystem::path CopyCompanionWithModules(const std::filesystem::path& source,
                                                      const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path copy = folder / source.filename();
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    const std::string stem = source.stem().string();
    for (const fs::directory_entry& entry : fs::directory_iterator(source.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".so") {
            fs::copy_file(entry.path(), folder / name, fs::copy_options::overwrite_existing);
        }
    }
    return copy;
}

// Copies the companion `file_name` from beside the test programs into `<base>/~NXTMP`, the
// companion folder of an engine whose base folder is `base`, where the lookup finds it first.
// Engines end the companions of their host folder by name when they stop; tests running side
// by side share that folder, but never one another's companion folders.
inline void UsePrivateCompanion(const std::filesystem::path& base, const std::string& file_name) {
    namespace fs = std::filesystem;
    const fs::path programs = fs::path(platform::ExecutablePath()).parent_path();
    fs::create_directories(base / "~NXTMP");
    CopyCompanionWithModules(programs / file_name, base / "~NXTMP");
}

// A copy of the companion program at `program`, made once per test process in a folder of its
// own, for tests that run a companion directly: a host beside the original (norvex-scan in its
// own folder, the test programs in theirs) ends companions there by name when it stops.
inline std::string PrivateProgram(const std::string& program) {
    namespace fs = std::filesystem;
    struct Copy {
        explicit Copy(const fs::path& source)
            : folder(fs::temp_directory_path() / ("norvex-companion-" + std::to_string(platform::CurrentProcessId()))) {
            fs::create_directories(folder);
            path = CopyCompanionWithModules(source, folder);
        }
        ~Copy() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        fs::path folder;
        fs::path path;
    };
    static const Copy copy{fs::path(program)};
    return copy.path.string();
}

}  // namespace norvex
