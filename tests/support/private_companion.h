// Runs a companion program from an engine's own companion folder, for tests beside other tests.
#pragma once

#include <filesystem>
#include <string>

namespace norvex {

// Copies the companion `file_name` from beside the test programs into `<base>/~NXTMP`, the
// companion folder of an engine whose base folder is `base`, where the lookup finds it first.
// Engines end the companions of their host folder by name when they stop; tests running side
// by side share that folder, but never one another's companion folders.
inline void UsePrivateCompanion(const std::filesystem::path& base, const std::string& file_name) {
    namespace fs = std::filesystem;
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    fs::create_directories(base / "~NXTMP");
    fs::copy_file(programs / file_name, base / "~NXTMP" / file_name, fs::copy_options::overwrite_existing);
}

}  // namespace norvex
