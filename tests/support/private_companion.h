// Runs a companion program from an engine's own companion folder, for tests beside other tests.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/process.h"

namespace norvex {

// Copies the companion `file_name` from beside the test programs into `<base>/~NXTMP`, the
// companion folder of an engine whose base folder is `base`, where the lookup finds it first.
// Engines end the companions of their host folder by name when they stop; tests running side
// by side share that folder, but never one another's companion folders.
inline void UsePrivateCompanion(const std::filesystem::path& base, const std::string& file_name) {
    namespace fs = std::filesystem;
    const fs::path programs = fs::path(platform::ExecutablePath()).parent_path();
    fs::create_directories(base / "~NXTMP");
    fs::copy_file(programs / file_name, base / "~NXTMP" / file_name, fs::copy_options::overwrite_existing);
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
            path = folder / source.filename();
            fs::copy_file(source, path, fs::copy_options::overwrite_existing);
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
