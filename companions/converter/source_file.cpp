// ReadSourceFile: one sized read of a source file.
#include "source_file.h"

#include <fstream>

namespace kavrin {

// Opening at the end makes the first position the file's size, so the bound is checked before
// memory is taken; an empty file succeeds with no bytes.
bool ReadSourceFile(const std::string& path, uint64_t max_bytes, std::string& bytes) {
    std::ifstream file(FileName(path), std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > max_bytes) return false;
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    return static_cast<bool>(file.read(bytes.data(), size));
}

}  // namespace kavrin
